// The motion trace's and the vision reading's JSON: an object read strictly
// as a trace, a track and a reading, each one that reads writes back, reads
// back equal and writes the same JSON again; and the same object read
// leniently as a model's reply, which never fails and gives a reading that
// survives the strict round trip.

#include "Agent/Recreation/VisionReader.h"
#include "Agent/Recreation/VisionReaderRecords.h"
#include "Engine/Recreation/MotionTraceRecords.h"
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

template <class T, class Write>
void roundTrips(T (*read)(const JsonReader&), Write write, const QJsonObject& json) {
  const std::optional<T> record = readAs(read, json);
  if (!record) return;
  const QJsonObject written = write(*record);
  const std::optional<T> again = readAs(read, written);
  QorFuzz::check(again.has_value(), "a written reference record reads");
  QorFuzz::check(*again == *record, "a written reference record reads back equal");
  QorFuzz::check(write(*again) == written, "a reread reference record writes the same JSON");
}

}  // namespace

int QorFuzz::studyRecords(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return 0;
  const QJsonObject json = doc.object();
  using namespace ReferenceMotionTrace;
  roundTrips(
      &traceFromJson, [](const Trace& t) { return toJson(t); }, json);
  roundTrips(
      &trackFromJson, [](const Track& t) { return toJson(t); }, json);
  roundTrips(
      &ReferenceVision::readingFromJson,
      [](const ReferenceVision::Reading& r) { return ReferenceVision::toJson(r); }, json);

  const ReferenceVision::Reading parsed = ReferenceVision::parse(json, {0, 0.5, 1}, "m");
  const std::optional<ReferenceVision::Reading> strict =
      readAs(&ReferenceVision::readingFromJson, ReferenceVision::toJson(parsed));
  QorFuzz::check(strict.has_value(), "a parsed reply reads as a strict reading");
  QorFuzz::check(*strict == parsed, "a parsed reply reads back equal");
  // Inside the frame up to the rounding of 1 − x.
  constexpr double kEdge = 1 + 1e-12;
  for (const ReferenceVision::FrameReading& f : parsed.frames)
    for (const ReferenceVision::Text& t : f.texts)
      QorFuzz::check(t.box.x >= 0 && t.box.x <= 1 && t.box.w >= 0 && t.box.x + t.box.w <= kEdge &&
                         t.box.y >= 0 && t.box.y <= 1 && t.box.h >= 0 &&
                         t.box.y + t.box.h <= kEdge && t.lines >= 1 && !t.text.isEmpty(),
                     "a parsed text stays inside the frame with at least one line");
  return 0;
}
