#pragma once
// The fields of one stream event that the assembler reads for the busy events
// (block deltas, block stops, pings, message stop), and a quick reader for
// them that builds no JSON document.
//
// `readEventFieldsQuickly` reads only plain shapes: one JSON object whose
// values are strings, numbers, true, false or null, except "delta", which may
// also be such an object; no field it records appears twice, and no key
// carries an escape. For anything else it returns nullopt and the caller
// reads the text with Qt's JSON reader, which gives the same fields for every
// text the quick reader accepts (`eventFields` over the parsed object).
// Strings keep JSON escapes of lone UTF-16 surrogates as they are, as Qt does,
// so half a pair in one piece joins its other half in the next.

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

struct StreamEventFields {
  std::optional<QString> type;  // the event's "type", when a string
  std::optional<double> index;  // "index", when a number
  bool deltaIsObject = false;
  // String fields of "delta" (when it is an object).
  std::optional<QString> deltaType, text, partialJson, thinking, signature;
  bool operator==(const StreamEventFields&) const = default;
};

std::optional<StreamEventFields> readEventFieldsQuickly(QByteArrayView json);

StreamEventFields eventFields(const QJsonObject& event);
