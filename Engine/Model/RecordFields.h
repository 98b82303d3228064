#pragma once
// Field-table entries (Platform/JsonFields.h) for the value forms the
// document's records share: ids as upper-case UUID text, URLs as their
// encoded absolute text, clip labels as raw values.

#include "Engine/Model/ClipLabel.h"
#include "Engine/Model/ModelJson.h"
#include "Platform/JsonFields.h"

namespace RecordFields {

using namespace JsonFieldKinds;

inline void writeUuid(JsonTextWriter& w, const QUuid& id) {
  char text[kUuidTextLength];
  writeUuidText(id, text);
  w.plainValue(QLatin1StringView(text, kUuidTextLength));
}

// An id: missing or null reads as a fresh one.
template <auto M>
JsonField<RecordOf<M>> idOrFresh(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = uuidOrFresh(r, k); },
          [](const R& c, QJsonObject& o, const QString& k) { o.insert(k, uuidText(c.*M)); },
          [](const R& c, JsonTextWriter& w, QLatin1StringView k) {
            w.key(k);
            writeUuid(w, c.*M);
          }};
}

// An id that must be present.
template <auto M>
JsonField<RecordOf<M>> requiredId(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = r.requireUuid(k); },
          [](const R& c, QJsonObject& o, const QString& k) { o.insert(k, uuidText(c.*M)); },
          [](const R& c, JsonTextWriter& w, QLatin1StringView k) {
            w.key(k);
            writeUuid(w, c.*M);
          }};
}

// An optional id: written when set.
template <auto M>
JsonField<RecordOf<M>> optionalId(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = r.optionalUuid(k); },
          [](const R& c, QJsonObject& o, const QString& k) {
            if (c.*M) o.insert(k, uuidText(*(c.*M)));
          },
          [](const R& c, JsonTextWriter& w, QLatin1StringView k) {
            if (!(c.*M)) return;
            w.key(k);
            writeUuid(w, *(c.*M));
          }};
}

// A URL that must be present and parse.
template <auto M>
JsonField<RecordOf<M>> requiredUrl(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = requireUrl(r, k); },
          [](const R& c, QJsonObject& o, const QString& k) { o.insert(k, urlText(c.*M)); },
          [](const R& c, JsonTextWriter& w, QLatin1StringView k) {
            w.key(k);
            w.value(urlText(c.*M));
          }};
}

// A clip label, read as readClipLabel() reads it.
template <auto M>
JsonField<RecordOf<M>> clipLabel(const char* key) {
  using R = RecordOf<M>;
  return {
      key, [](R& c, const JsonReader& r, const QString& k) { c.*M = readClipLabel(r, k); },
      [](const R& c, QJsonObject& o, const QString& k) { o.insert(k, clipLabelRawValue(c.*M)); },
      [](const R& c, JsonTextWriter& w, QLatin1StringView k) {
        w.key(k);
        w.value(clipLabelRawValue(c.*M));
      }};
}

}  // namespace RecordFields
