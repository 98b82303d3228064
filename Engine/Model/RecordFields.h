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

// The write halves of id entries: the text made in place, without a QString.
template <auto M>
void writeId(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  w.key(k);
  writeUuid(w, c.*M);
}
template <auto M>
void writeIdIfSet(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  if (!(c.*M)) return;
  w.key(k);
  writeUuid(w, *(c.*M));
}

// An id: missing or null reads as a fresh one.
template <auto M>
JsonField<RecordOf<M>> idOrFresh(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = uuidOrFresh(r, k); },
          &putValue<M, &uuidText>, &writeId<M>};
}

// An id that must be present.
template <auto M>
JsonField<RecordOf<M>> requiredId(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = r.requireUuid(k); },
          &putValue<M, &uuidText>, &writeId<M>};
}

// An optional id: written when set.
template <auto M>
JsonField<RecordOf<M>> optionalId(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = r.optionalUuid(k); },
          &putIfSet<M, &uuidText>, &writeIdIfSet<M>};
}

// A URL that must be present and parse.
template <auto M>
JsonField<RecordOf<M>> requiredUrl(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = requireUrl(r, k); },
          &putValue<M, &urlText>, &writeValue<M, &urlText>};
}

// A clip label, read as readClipLabel() reads it.
template <auto M>
JsonField<RecordOf<M>> clipLabel(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = readClipLabel(r, k); },
          &putValue<M, &clipLabelRawValue>, &writeValue<M, &clipLabelRawValue>};
}

}  // namespace RecordFields
