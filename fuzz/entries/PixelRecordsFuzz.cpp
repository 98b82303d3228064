// Pixel records' JSON: an object read as a tile and as a trace (and the
// records they embed); one that reads writes back, reads back equal and
// writes the same JSON again.

#include "Engine/Recreation/PixelJson.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Json.h"

#include <QJsonDocument>

#include <optional>

namespace {

template <class T>
std::optional<T> readAs(T (*read)(const JsonReader&), const QJsonObject& json) {
  try {
    return read(JsonReader(json));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

template <class T>
void roundTrips(T (*read)(const JsonReader&), const QJsonObject& json) {
  const std::optional<T> record = readAs(read, json);
  if (!record) return;
  const QJsonObject written = PixelJson::toJson(*record);
  const std::optional<T> again = readAs(read, written);
  QorFuzz::check(again.has_value(), "a written pixel record reads");
  QorFuzz::check(*again == *record, "a written pixel record reads back equal");
  QorFuzz::check(PixelJson::toJson(*again) == written,
                 "a reread pixel record writes the same JSON");
}

}  // namespace

int QorFuzz::pixelRecords(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return 0;
  const QJsonObject json = doc.object();
  roundTrips(&PixelJson::tileFromJson, json);
  roundTrips(&PixelJson::traceFromJson, json);
  roundTrips(&PixelJson::nodeFromJson, json);
  roundTrips(&PixelJson::edgeFromJson, json);
  roundTrips(&PixelJson::boxFromJson, json);
  roundTrips(&PixelJson::rgbFromJson, json);
  return 0;
}
