// Saved looks and the measurement records they embed. A look file that
// reads writes back as the store saves it, reads back equal and writes the
// same bytes again; one refused says why. A measurement record (of a
// reference, a picture, a recording or a mix), read strictly, does the
// same, and what the agent is handed of it reads back equal too.

#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/MeasureRecords/RecordJson.h"
#include "Engine/StyleProfile/Fidelity.h"
#include "Engine/StyleProfile/StyleProfile.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Json.h"

#include <QJsonDocument>

#include <optional>

namespace {

using QorFuzz::check;

std::optional<QJsonObject> objectOf(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// A reference record: its reader answers the record or nothing.
template <class T>
void recordRoundTrips(std::optional<T> (*read)(const JsonReader&, QString*),
                      const QJsonObject& json) {
  QString failure;
  const std::optional<T> record = read(JsonReader(json), &failure);
  if (!record) {
    check(!failure.isEmpty(), "a refused measurement record says why");
    return;
  }
  const std::optional<QByteArray> written = StyleReference::writeJson(*record);
  check(written.has_value(), "a read measurement record writes");
  const std::optional<QJsonObject> object = objectOf(*written);
  check(object.has_value(), "a written measurement record is one JSON object");
  const std::optional<T> again = read(JsonReader(*object), nullptr);
  check(again.has_value(), "a written measurement record reads");
  check(*again == *record, "a written measurement record reads back equal");
  check(StyleReference::writeJson(*again) == written,
        "a reread measurement record writes the same bytes");
}

// A measure's record: its reader throws at the first fault.
template <class T>
void measureRoundTrips(T (*read)(const JsonReader&), const QJsonObject& json) {
  std::optional<T> record;
  try {
    record = read(JsonReader(json));
  } catch (const JsonDecodeError&) {
    return;
  }
  const std::optional<QByteArray> written = StyleReference::writeJson(record->toJson());
  check(written.has_value(), "a read measure writes");
  const std::optional<QJsonObject> object = objectOf(*written);
  check(object.has_value(), "a written measure is one JSON object");
  try {
    const T again = read(JsonReader(*object));
    check(again == *record, "a written measure reads back equal");
    check(StyleReference::writeJson(again.toJson()) == written,
          "a reread measure writes the same bytes");
  } catch (const JsonDecodeError&) {
    QorFuzz::fail("a written measure reads");
  }
}

}  // namespace

int QorFuzz::savedLook(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QJsonObject> json = objectOf(bytes);
  if (!json) return 0;
  QString failure;
  QString measuredFailure;
  const std::optional<StyleProfile> look =
      StyleProfile::fromJson(*json, &failure, &measuredFailure);
  if (!look) {
    check(!failure.isEmpty(), "a refused look says why");
    return 0;
  }
  check(!json->value(QStringLiteral("measured")).isObject() || look->measured.has_value() ||
            !measuredFailure.isEmpty(),
        "a look keeps its measurement or says why it does not read");
  // As the store saves it.
  const std::optional<QByteArray> written =
      StyleReference::writeJson(look->toJson(), QJsonDocument::Indented);
  check(written.has_value(), "a read look writes");
  const std::optional<QJsonObject> object = objectOf(*written);
  check(object.has_value(), "a written look is one JSON object");
  QString againMeasured;
  const std::optional<StyleProfile> again =
      StyleProfile::fromJson(*object, nullptr, &againMeasured);
  check(again.has_value() && againMeasured.isEmpty(), "a written look reads whole");
  check(*again == *look, "a written look reads back equal");
  check(StyleReference::writeJson(again->toJson(), QJsonDocument::Indented) == written,
        "a reread look writes the same bytes");
  return 0;
}

int QorFuzz::measurementRecords(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QJsonObject> json = objectOf(bytes);
  if (!json) return 0;
  using namespace StyleReference;
  recordRoundTrips(&Measurements::fromJson, *json);
  recordRoundTrips(&ShotMap::fromJson, *json);
  recordRoundTrips(&FidelityReport::fromJson, *json);
  recordRoundTrips(&Colour::fromJson, *json);
  recordRoundTrips(&Typography::fromJson, *json);
  recordRoundTrips(&Music::fromJson, *json);
  recordRoundTrips(&SoundDesign::fromJson, *json);
  recordRoundTrips(&Speech::fromJson, *json);
  recordRoundTrips(&Motion::fromJson, *json);
  recordRoundTrips(&Framing::fromJson, *json);
  recordRoundTrips(&Pacing::fromJson, *json);
  recordRoundTrips(&StyleReference::Shot::fromJson, *json);
  measureRoundTrips(&Measure::FrameMeasurement::fromJson, *json);
  measureRoundTrips(&Measure::AudioLevels::fromJson, *json);
  measureRoundTrips(&Measure::MixReport::fromJson, *json);

  // What the agent is handed of a reference reads back as the reference.
  if (const std::optional<Measurements> m = Measurements::fromJson(JsonReader(*json))) {
    const QJsonObject handed = Measure::asDictionary(*m);
    check(!handed.isEmpty(), "a read reference is handed to the agent");
    check(Measurements::fromJson(JsonReader(handed)) == m,
          "the agent's form of a reference reads back equal");
  }
  return 0;
}
