#include "Engine/Model/MotionClip.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

namespace {
constexpr double kMinimumDuration = 0.2;
}

double MotionClip::duration() const {
  // Written so that NaN fails the comparison and takes the floor.
  return spec.durationSeconds > kMinimumDuration ? spec.durationSeconds : kMinimumDuration;
}

QJsonObject MotionClip::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), uuidText(id));
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("prompt"), prompt);
  o.insert(QStringLiteral("spec"), spec.toJson());
  o.insert(QStringLiteral("timelineStart"), timelineStart);
  o.insert(QStringLiteral("track"), track);
  o.insert(QStringLiteral("label"), clipLabelRawValue(label));
  if (behindSubject) o.insert(QStringLiteral("behindSubject"), behindSubject->rawValue());
  return o;
}

MotionClip MotionClip::fromJson(const JsonReader& r) {
  MotionClip c = blankRecord<MotionClip>();
  c.id = uuidOrFresh(r, QStringLiteral("id"));
  c.name = r.requireString(QStringLiteral("name"));
  c.prompt = r.stringOr(QStringLiteral("prompt"), QString());
  c.spec = MotionSpec::fromJson(r.requireObject(QStringLiteral("spec")));
  c.timelineStart = r.doubleOr(QStringLiteral("timelineStart"), 0);
  c.track = r.intOr(QStringLiteral("track"), 0);
  c.label = readClipLabel(r, QStringLiteral("label"));
  c.behindSubject = readSubjectMaskMode(r, QStringLiteral("behindSubject"));
  return c;
}
