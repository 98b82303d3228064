// The reference records as the agent is handed them: written as JSON and
// parsed back, so the object holds exactly what the text would.

#include "Engine/Measure/Measure.h"

#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/MeasureRecords/RecordJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace Measure {

namespace {

QJsonObject parsedBack(const std::optional<QByteArray>& text) {
  if (!text) return {};
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
  return document.object();
}

}  // namespace

QJsonObject asDictionary(const StyleReference::Measurements& record) {
  return parsedBack(StyleReference::writeJson(record));
}

QJsonObject asDictionary(const StyleReference::ShotMap& record) {
  return parsedBack(StyleReference::writeJson(record));
}

}  // namespace Measure
