#pragma once
// One file of the project's media library.

#include "Engine/Model/ReferenceDate.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class JsonReader;

struct MediaAsset {
  QUuid id = QUuid::createUuid();
  QString name;  // an import sets the file name without its extension
  QUrl url;
  double duration = 0;  // seconds
  bool hasVideo = true;
  bool hasAudio = true;
  bool isImage = false;
  std::optional<double> bpm;
  std::optional<double> firstDownbeatSec;
  std::optional<qint64> width;  // pixels
  std::optional<qint64> height;
  std::optional<double> fps;
  std::optional<qint64> fileSizeBytes;
  std::optional<ReferenceDate> createdAt;

  bool operator==(const MediaAsset&) const = default;
  QJsonObject toJson() const;
  // "name" and "url" required; a missing "id" gives a fresh one.
  static MediaAsset fromJson(const JsonReader& reader);
};
