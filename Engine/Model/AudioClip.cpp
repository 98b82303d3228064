#include "Engine/Model/AudioClip.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject AudioClip::toJson() const {
  QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                {QStringLiteral("name"), name},
                {QStringLiteral("sourceURL"), urlText(sourceURL)},
                {QStringLiteral("sourceStart"), sourceStart},
                {QStringLiteral("sourceDuration"), sourceDuration},
                {QStringLiteral("timelineStart"), timelineStart},
                {QStringLiteral("track"), track},
                {QStringLiteral("volume"), volume},
                {QStringLiteral("gainDb"), gainDb},
                {QStringLiteral("isMuted"), isMuted},
                {QStringLiteral("fadeIn"), fadeIn},
                {QStringLiteral("fadeOut"), fadeOut},
                {QStringLiteral("label"), clipLabelRawValue(label)},
                {QStringLiteral("isProvisional"), isProvisional}};
  if (gain) o.insert(QStringLiteral("gain"), recordsToJson(*gain));
  if (linkID) o.insert(QStringLiteral("linkID"), uuidText(*linkID));
  return o;
}

AudioClip AudioClip::fromJson(const JsonReader& r) {
  AudioClip c = blankRecord<AudioClip>();
  c.id = uuidOrFresh(r, QStringLiteral("id"));
  c.name = r.requireString(QStringLiteral("name"));
  c.sourceURL = requireUrl(r, QStringLiteral("sourceURL"));
  c.sourceStart = r.doubleOr(QStringLiteral("sourceStart"), 0);
  c.sourceDuration = r.requireDouble(QStringLiteral("sourceDuration"));
  c.timelineStart = r.doubleOr(QStringLiteral("timelineStart"), 0);
  c.track = r.intOr(QStringLiteral("track"), 0);
  c.volume = r.doubleOr(QStringLiteral("volume"), 1);
  c.gainDb = r.doubleOr(QStringLiteral("gainDb"), 0);
  c.isMuted = r.boolOr(QStringLiteral("isMuted"), false);
  c.fadeIn = r.doubleOr(QStringLiteral("fadeIn"), 0);
  c.fadeOut = r.doubleOr(QStringLiteral("fadeOut"), 0);
  c.gain = readGainEnvelope(r, QStringLiteral("gain"));
  c.linkID = r.optionalUuid(QStringLiteral("linkID"));
  c.label = readClipLabel(r, QStringLiteral("label"));
  return c;
}
