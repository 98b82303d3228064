#include "Engine/Model/VideoClip.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject GenVideoSpec::toJson() const {
  return QJsonObject{{QStringLiteral("prompt"), prompt},
                     {QStringLiteral("durationSec"), durationSec},
                     {QStringLiteral("model"), model}};
}

GenVideoSpec GenVideoSpec::fromJson(const JsonReader& r) {
  GenVideoSpec s;
  s.prompt = r.requireString(QStringLiteral("prompt"));
  s.durationSec = r.requireInt(QStringLiteral("durationSec"));
  s.model = r.requireString(QStringLiteral("model"));
  return s;
}

ClipEffect makeGradeEffect(const GradeSettings& grade) {
  ClipEffect e = ClipEffect::make(ClipEffect::Kind::grade);
  e.grade = grade;
  return e;
}

namespace {

qsizetype primaryGradeIndex(const QList<ClipEffect>& effects) {
  for (qsizetype i = 0; i < effects.size(); ++i)
    if (effects[i].kind == ClipEffect::Kind::grade && !effects[i].mask) return i;
  return -1;
}

}  // namespace

double VideoClip::effectiveDuration() const { return sourceDuration / playRate(); }

GradeSettings VideoClip::primaryGrade() const {
  const qsizetype i = primaryGradeIndex(effects);
  if (i >= 0 && effects[i].grade) return *effects[i].grade;
  return grade;
}

void VideoClip::setPrimaryGrade(const GradeSettings& g) {
  const qsizetype i = primaryGradeIndex(effects);
  if (i >= 0)
    effects[i].grade = g;
  else if (!g.isNeutral())
    effects.prepend(makeGradeEffect(g));
  grade = g;
}

std::optional<QUuid> VideoClip::primaryGradeID() const {
  const qsizetype i = primaryGradeIndex(effects);
  if (i < 0) return std::nullopt;
  return effects[i].id;
}

QList<ClipEffect> VideoClip::activeEffects() const {
  QList<ClipEffect> out;
  for (const ClipEffect& e : effects)
    if (!e.isNoOp()) out.append(e);
  return out;
}

QJsonObject VideoClip::toJson() const {
  QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                {QStringLiteral("name"), name},
                {QStringLiteral("sourceURL"), urlText(sourceURL)},
                {QStringLiteral("sourceStart"), sourceStart},
                {QStringLiteral("sourceDuration"), sourceDuration},
                {QStringLiteral("timelineStart"), timelineStart},
                {QStringLiteral("track"), track},
                {QStringLiteral("speed"), speed},
                {QStringLiteral("isMuted"), isMuted},
                {QStringLiteral("volume"), volume},
                {QStringLiteral("gainDb"), gainDb},
                {QStringLiteral("fadeIn"), fadeIn},
                {QStringLiteral("fadeOut"), fadeOut},
                {QStringLiteral("opacity"), opacity},
                {QStringLiteral("blendMode"), blendModeRawValue(blendMode)},
                {QStringLiteral("grade"), grade.toJson()},
                {QStringLiteral("effects"), recordsToJson(effects)},
                {QStringLiteral("label"), clipLabelRawValue(label)},
                {QStringLiteral("isProvisional"), isProvisional}};
  if (gain) o.insert(QStringLiteral("gain"), recordsToJson(*gain));
  if (linkID) o.insert(QStringLiteral("linkID"), uuidText(*linkID));
  if (transform) o.insert(QStringLiteral("transform"), transform->toJson());
  if (genSpec) o.insert(QStringLiteral("genSpec"), genSpec->toJson());
  return o;
}

VideoClip VideoClip::fromJson(const JsonReader& r) {
  VideoClip c = blankRecord<VideoClip>();
  c.id = uuidOrFresh(r, QStringLiteral("id"));
  c.name = r.requireString(QStringLiteral("name"));
  c.sourceURL = requireUrl(r, QStringLiteral("sourceURL"));
  c.sourceStart = r.requireDouble(QStringLiteral("sourceStart"));
  c.sourceDuration = r.requireDouble(QStringLiteral("sourceDuration"));
  c.timelineStart = r.doubleOr(QStringLiteral("timelineStart"), 0);
  c.track = r.intOr(QStringLiteral("track"), 0);
  c.speed = r.doubleOr(QStringLiteral("speed"), 1);
  c.isMuted = r.boolOr(QStringLiteral("isMuted"), false);
  c.volume = r.doubleOr(QStringLiteral("volume"), 1);
  c.gainDb = r.doubleOr(QStringLiteral("gainDb"), 0);
  c.fadeIn = r.doubleOr(QStringLiteral("fadeIn"), 0);
  c.fadeOut = r.doubleOr(QStringLiteral("fadeOut"), 0);
  c.gain = readGainEnvelope(r, QStringLiteral("gain"));
  c.opacity = r.doubleOr(QStringLiteral("opacity"), 1);
  if (const auto raw = r.optionalString(QStringLiteral("blendMode"))) {
    const auto mode = blendModeFromRawValue(*raw);
    if (!mode)
      r.fail(QStringLiteral("blendMode"), QStringLiteral("unknown blend mode \"%1\"").arg(*raw));
    c.blendMode = *mode;
  }
  if (const auto grade = r.optionalObject(QStringLiteral("grade")))
    c.grade = GradeSettings::fromJson(*grade);
  c.effects = r.objectListOr<ClipEffect>(QStringLiteral("effects"), &ClipEffect::fromJson);
  if (c.effects.isEmpty() && !c.grade.isNeutral()) c.effects.append(makeGradeEffect(c.grade));
  c.linkID = r.optionalUuid(QStringLiteral("linkID"));
  c.label = readClipLabel(r, QStringLiteral("label"));
  if (const auto transform = r.optionalObject(QStringLiteral("transform")))
    c.transform = ClipTransform::fromJson(*transform);
  if (const auto spec = r.optionalObject(QStringLiteral("genSpec")))
    c.genSpec = GenVideoSpec::fromJson(*spec);
  return c;
}
