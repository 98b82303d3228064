#include "Engine/Model/MotionClip.h"

#include "Engine/Model/RecordFields.h"

namespace {
constexpr double kMinimumDuration = 0.2;
}

double MotionClip::duration() const {
  // Written so that NaN fails the comparison and takes the floor.
  return spec.durationSeconds > kMinimumDuration ? spec.durationSeconds : kMinimumDuration;
}

namespace {

// In the reader's order.
const JsonFields<MotionClip>& clipFields() {
  using namespace RecordFields;
  using C = MotionClip;
  static const JsonFields<C> fields{
      idOrFresh<&C::id>("id"),
      required<&C::name>("name"),
      valueOr<&C::prompt>("prompt"),
      requiredRecord<&C::spec>("spec"),
      valueOr<&C::timelineStart>("timelineStart"),
      valueOr<&C::track>("track"),
      clipLabel<&C::label>("label"),
      {"behindSubject",
       [](C& c, const JsonReader& r, const QString& k) {
         c.behindSubject = readSubjectMaskMode(r, k);
       },
       [](const C& c, QJsonObject& o, const QString& k) {
         if (c.behindSubject) o.insert(k, c.behindSubject->rawValue());
       },
       [](const C& c, JsonTextWriter& w, JsonKey k) {
         if (!c.behindSubject) return;
         w.key(k);
         w.value(c.behindSubject->rawValue());
       }},
  };
  return fields;
}

}  // namespace

QJsonObject MotionClip::toJson() const { return clipFields().toJson(*this); }

void MotionClip::writeJson(JsonTextWriter& writer) const { clipFields().write(*this, writer); }

MotionClip MotionClip::fromJson(const JsonReader& r) {
  MotionClip c = blankRecord<MotionClip>();
  clipFields().read(c, r);
  return c;
}
