#include "Engine/Model/Marker.h"

#include "Engine/Model/RecordFields.h"

namespace {

const JsonFields<Marker>& markerFields() {
  using namespace RecordFields;
  using M = Marker;
  static const JsonFields<M> fields{
      requiredId<&M::id>("id"),
      required<&M::time>("time"),
      required<&M::name>("name"),
  };
  return fields;
}

}  // namespace

QJsonObject Marker::toJson() const { return markerFields().toJson(*this); }

void Marker::writeJson(JsonTextWriter& writer) const { markerFields().write(*this, writer); }

Marker Marker::fromJson(const JsonReader& r) {
  Marker m = blankRecord<Marker>();
  markerFields().read(m, r);
  return m;
}
