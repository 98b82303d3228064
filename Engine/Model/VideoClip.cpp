#include "Engine/Model/VideoClip.h"

#include "Engine/Model/RecordFields.h"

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

namespace {

// In the reader's order: "effects" after "grade", which an empty stack
// takes its entry from.
const JsonFields<VideoClip>& clipFields() {
  using namespace RecordFields;
  using C = VideoClip;
  static const JsonFields<C> fields{
      idOrFresh<&C::id>("id"),
      required<&C::name>("name"),
      requiredUrl<&C::sourceURL>("sourceURL"),
      required<&C::sourceStart>("sourceStart"),
      required<&C::sourceDuration>("sourceDuration"),
      valueOr<&C::timelineStart>("timelineStart"),
      valueOr<&C::track>("track"),
      valueOr<&C::speed>("speed"),
      valueOr<&C::isMuted>("isMuted"),
      valueOr<&C::volume>("volume"),
      valueOr<&C::gainDb>("gainDb"),
      valueOr<&C::fadeIn>("fadeIn"),
      valueOr<&C::fadeOut>("fadeOut"),
      optionalRecords<&C::gain>("gain"),
      valueOr<&C::opacity>("opacity"),
      {"blendMode",
       [](C& c, const JsonReader& r, const QString& k) {
         const auto raw = r.optionalString(k);
         if (!raw) return;
         const auto mode = blendModeFromRawValue(*raw);
         if (!mode) r.fail(k, QStringLiteral("unknown blend mode \"%1\"").arg(*raw));
         c.blendMode = *mode;
       },
       [](const C& c, QJsonObject& o, const QString& k) {
         o.insert(k, blendModeRawValue(c.blendMode));
       },
       [](const C& c, JsonTextWriter& w, JsonKey k) {
         w.key(k);
         w.value(blendModeRawValue(c.blendMode));
       }},
      record<&C::grade>("grade"),
      records<&C::effects>("effects"),
      optionalId<&C::linkID>("linkID"),
      clipLabel<&C::label>("label"),
      optionalRecord<&C::transform>("transform"),
      optionalRecord<&C::genSpec>("genSpec"),
      writtenOnly<&C::isProvisional>("isProvisional"),
  };
  return fields;
}

}  // namespace

QJsonObject VideoClip::toJson() const { return clipFields().toJson(*this); }

void VideoClip::writeJson(JsonTextWriter& writer) const { clipFields().write(*this, writer); }

VideoClip VideoClip::fromJson(const JsonReader& r) {
  VideoClip c = blankRecord<VideoClip>();
  clipFields().read(c, r);
  if (c.effects.isEmpty() && !c.grade.isNeutral()) c.effects.append(makeGradeEffect(c.grade));
  return c;
}
