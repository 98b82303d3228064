#pragma once
// The outcome of one agent tool call, as it goes back to the model: a JSON
// value (failures report themselves inside it with "error" and usually
// "cause" and "retryable"), or a picture for the model. A tool never throws
// and never answers nothing: every path ends in exactly one of these.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <utility>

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
