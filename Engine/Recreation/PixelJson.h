#pragma once
// The JSON forms of the pixel module's records (QorPixels): objects whose
// keys are exactly the field names. Strict readers: every key but the
// optional ones (Node "appearsAtTile", Edge "inferred", Tile "changedBox"
// and "newNodes") is required and of its kind, with no defaults; an
// optional key that is missing or null reads as absent, and writers leave
// absent fields out (never null). A failure throws JsonDecodeError with the
// key path and fails the record that embeds it.
//
// Thread contract: pure functions; any thread.

#include "Platform/Json.h"
#include "QorPixels/Records.h"

#include <QJsonObject>

namespace PixelJson {

QJsonObject toJson(const QorPixels::RGB& rgb);
QJsonObject toJson(const QorPixels::Box& box);
QJsonObject toJson(const QorPixels::Node& node);
QJsonObject toJson(const QorPixels::Edge& edge);
QJsonObject toJson(const QorPixels::Trace& trace);
QJsonObject toJson(const QorPixels::Tile& tile);

QorPixels::RGB rgbFromJson(const JsonReader& reader);
QorPixels::Box boxFromJson(const JsonReader& reader);
QorPixels::Node nodeFromJson(const JsonReader& reader);
QorPixels::Edge edgeFromJson(const JsonReader& reader);
QorPixels::Trace traceFromJson(const JsonReader& reader);
QorPixels::Tile tileFromJson(const JsonReader& reader);

}  // namespace PixelJson
