#include "Engine/Model/MediaAsset.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject MediaAsset::toJson() const {
  QJsonObject o{{QStringLiteral("id"), uuidText(id)},   {QStringLiteral("name"), name},
                {QStringLiteral("url"), urlText(url)},  {QStringLiteral("duration"), duration},
                {QStringLiteral("hasVideo"), hasVideo}, {QStringLiteral("hasAudio"), hasAudio},
                {QStringLiteral("isImage"), isImage}};
  if (bpm) o.insert(QStringLiteral("bpm"), *bpm);
  if (firstDownbeatSec) o.insert(QStringLiteral("firstDownbeatSec"), *firstDownbeatSec);
  if (width) o.insert(QStringLiteral("width"), *width);
  if (height) o.insert(QStringLiteral("height"), *height);
  if (fps) o.insert(QStringLiteral("fps"), *fps);
  if (fileSizeBytes) o.insert(QStringLiteral("fileSizeBytes"), *fileSizeBytes);
  if (createdAt) o.insert(QStringLiteral("createdAt"), createdAt->secondsSinceReference);
  return o;
}

MediaAsset MediaAsset::fromJson(const JsonReader& r) {
  MediaAsset a;
  a.id = uuidOrFresh(r, QStringLiteral("id"));
  a.name = r.requireString(QStringLiteral("name"));
  a.url = requireUrl(r, QStringLiteral("url"));
  a.duration = r.doubleOr(QStringLiteral("duration"), 0);
  a.hasVideo = r.boolOr(QStringLiteral("hasVideo"), true);
  a.hasAudio = r.boolOr(QStringLiteral("hasAudio"), true);
  a.isImage = r.boolOr(QStringLiteral("isImage"), false);
  a.bpm = r.optionalDouble(QStringLiteral("bpm"));
  a.firstDownbeatSec = r.optionalDouble(QStringLiteral("firstDownbeatSec"));
  a.width = r.optionalInt(QStringLiteral("width"));
  a.height = r.optionalInt(QStringLiteral("height"));
  a.fps = r.optionalDouble(QStringLiteral("fps"));
  a.fileSizeBytes = r.optionalInt(QStringLiteral("fileSizeBytes"));
  a.createdAt = optionalDate(r, QStringLiteral("createdAt"));
  return a;
}
