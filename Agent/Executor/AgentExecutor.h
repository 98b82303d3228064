#pragma once
// Runs the agent's tool calls over the open project. This build dispatches
// no tool yet: every call is recorded as a crash breadcrumb while it runs and
// answers {"error": "Unknown tool: <name>"}. The value and its one entry are
// the ones the session, the run loop and the MCP bridge keep using.
//
// Thread contract: main thread only; `execute` resumes on the main thread.

#include "Engine/Project/ProjectPersistence.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

class Exporter;
class PlaybackController;
class ProjectStore;

struct AgentExecutor {
  // The outcome of one tool call: a JSON value (failures report themselves
  // inside it with "error" and usually "cause" and "retryable"), or a picture
  // for the model.
  struct ToolResult {
    enum class Kind { json, image };
    Kind kind = Kind::json;
    QJsonValue json;    // kind json
    QString base64;     // kind image: the picture's bytes, standard Base64
    QString mediaType;  // kind image: "image/jpeg"
    QString text;       // kind image: a caption for the model

    static ToolResult fromJson(QJsonValue value) {
      return {Kind::json, std::move(value), {}, {}, {}};
    }
    static ToolResult image(QString base64, QString mediaType, QString text) {
      return {Kind::image, {}, std::move(base64), std::move(mediaType), std::move(text)};
    }
    bool isImage() const { return kind == Kind::image; }
    bool operator==(const ToolResult&) const = default;
  };

  ProjectStore* store = nullptr;
  PlaybackController* playback = nullptr;
  Exporter* exporter = nullptr;
  QPointer<ProjectPersistence> persistence;  // set by the application after construction

  // Runs one tool call; never throws.
  QCoro::Task<ToolResult> execute(QString name, QJsonObject input) const;
};
