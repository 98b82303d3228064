#include "Engine/Model/MotionSpec.h"

#include "Engine/Model/MotionJson.h"
#include "Platform/JsonFields.h"

namespace {

void shiftAnimations(QList<MotionAnimation>& animations, double seconds) {
  for (MotionAnimation& a : animations) {
    a.startSec -= seconds;
    a.endSec -= seconds;
  }
}

}  // namespace

void MotionSpec::shiftClock(double seconds) {
  for (MotionLayer& top : layers) {
    top.mutateAll([seconds](MotionLayer& layer) {
      shiftAnimations(layer.animations, seconds);
      if (!layer.unit) return;
      layer.unitStartSec -= seconds;
      if (layer.unitTimes)
        for (double& t : *layer.unitTimes) t -= seconds;
    });
  }
  if (camera) shiftAnimations(camera->animations, seconds);
}

namespace {

// Layers and controls read through MotionJson's list reader.
template <auto M>
JsonField<MotionSpec> motionList(const char* key) {
  using T = typename JsonFieldKinds::TypeOf<M>::value_type;
  return {key,
          [](MotionSpec& s, const JsonReader& r, const QString& k) {
            s.*M = MotionJson::objectList<T>(r, k);
          },
          [](const MotionSpec& s, QJsonObject& o, const QString& k) {
            o.insert(k, recordsToJson(s.*M));
          },
          [](const MotionSpec& s, JsonTextWriter& w, JsonKey k) {
            w.key(k);
            JsonFieldKinds::writeRecords(w, s.*M);
          }};
}

// In the reader's order.
const JsonFields<MotionSpec>& specFields() {
  using namespace JsonFieldKinds;
  using S = MotionSpec;
  static const JsonFields<S> fields{
      valueOr<&S::durationSeconds>("durationSeconds"),
      valueOr<&S::background>("background"),
      motionList<&S::layers>("layers"),
      motionList<&S::controls>("controls"),
      optionalRecord<&S::camera>("camera"),
      optionalRecord<&S::surface>("surface"),
      valueOr<&S::persistent>("persistent"),
  };
  return fields;
}

}  // namespace

QJsonObject MotionSpec::toJson() const { return specFields().toJson(*this); }

void MotionSpec::writeJson(JsonTextWriter& writer) const { specFields().write(*this, writer); }

MotionSpec MotionSpec::fromJson(const JsonReader& r) {
  MotionSpec s;
  specFields().read(s, r);
  return s;
}
