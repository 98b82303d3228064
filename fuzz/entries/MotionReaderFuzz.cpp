// Motion document reader: JSON text to a MotionSpec and back.

#include "Engine/Model/MotionSpec.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Json.h"

#include <QJsonDocument>

#include <optional>

namespace {

std::optional<MotionSpec> read(const QJsonObject& json) {
  try {
    return MotionSpec::fromJson(JsonReader(json));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

}  // namespace

int QorFuzz::motionReader(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return 0;
  const std::optional<MotionSpec> spec = read(doc.object());
  if (!spec) return 0;

  const QJsonObject written = spec->toJson();
  const std::optional<MotionSpec> again = read(written);
  check(again.has_value(), "a written motion document reads");
  check(*again == *spec, "a written motion document reads back equal");
  check(again->toJson() == written, "a reread motion document writes the same JSON");
  return 0;
}
