#pragma once
// A record's JSON form as one table of members, so that its reader and its
// two writers (toJson(), a QJsonObject, and writeJson(), text straight into
// a JsonTextWriter) cannot drift apart: a key is named once, with how the
// member is read, put and written.
//
// Order: the reader visits the entries in table order, so the first failing
// key of a record is the first one in the table; the text writer visits them
// in sorted key order, the order QJsonObject keeps, so writeJson() gives the
// bytes of the compact text of toJson(). An entry without a reader is
// written but never read back.
//
// The entry makers below cover plain members (numbers, whole numbers, flags,
// text, optional numbers and text) and nested records (with fromJson() and
// toJson(); writeJson() where the record has one, else its toJson()). Other
// members get an entry of three non-capturing lambdas.

#include "Platform/Json.h"
#include "Platform/JsonTextWriter.h"

#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <vector>

template <class R>
struct JsonField {
  const char* key;
  // Reads the member from `reader` under `key`; null for a member that is
  // written but never read.
  void (*read)(R& record, const JsonReader& reader, const QString& key);
  // Inserts the member under `key`; inserts nothing for an absent optional.
  void (*put)(const R& record, QJsonObject& object, const QString& key);
  // Writes `key` and the member; writes nothing for an absent optional.
  void (*write)(const R& record, JsonTextWriter& writer, JsonKey key);
};

// The table of one record type; made once (a function-local static) and
// then only read, from any thread.
template <class R>
class JsonFields {
 public:
  JsonFields(std::initializer_list<JsonField<R>> fields) : fields_(fields) {
    keys_.reserve(fields_.size());
    textKeys_.reserve(fields_.size());
    for (const JsonField<R>& f : fields_) {
      keys_.push_back(QString::fromLatin1(f.key));
      textKeys_.push_back(JsonKey::of(QLatin1StringView(f.key)));  // checked once, not per write
    }
    sorted_.resize(fields_.size());
    std::iota(sorted_.begin(), sorted_.end(), size_t(0));
    std::sort(sorted_.begin(), sorted_.end(), [this](size_t a, size_t b) {
      return QLatin1StringView(fields_[a].key) < QLatin1StringView(fields_[b].key);
    });
  }

  void read(R& record, const JsonReader& reader) const {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].read) fields_[i].read(record, reader, keys_[i]);
  }
  QJsonObject toJson(const R& record) const {
    QJsonObject o;
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].put(record, o, keys_[i]);
    return o;
  }
  void write(const R& record, JsonTextWriter& w) const {
    w.beginObject();
    for (const size_t i : sorted_) fields_[i].write(record, w, textKeys_[i]);
    w.endObject();
  }

  // The keys in table order.
  const std::vector<QString>& keys() const { return keys_; }

 private:
  std::vector<JsonField<R>> fields_;
  std::vector<QString> keys_;
  std::vector<JsonKey> textKeys_;  // the keys as the text writer takes them
  std::vector<size_t> sorted_;     // indexes into fields_, by key
};

namespace JsonFieldKinds {

template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};
template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;

inline double readOr(const JsonReader& r, const QString& k, double fallback) {
  return r.doubleOr(k, fallback);
}
inline qint64 readOr(const JsonReader& r, const QString& k, qint64 fallback) {
  return r.intOr(k, fallback);
}
inline bool readOr(const JsonReader& r, const QString& k, bool fallback) {
  return r.boolOr(k, fallback);
}
inline QString readOr(const JsonReader& r, const QString& k, const QString& fallback) {
  return r.stringOr(k, fallback);
}

inline void readRequired(const JsonReader& r, const QString& k, double& out) {
  out = r.requireDouble(k);
}
inline void readRequired(const JsonReader& r, const QString& k, qint64& out) {
  out = r.requireInt(k);
}
inline void readRequired(const JsonReader& r, const QString& k, QString& out) {
  out = r.requireString(k);
}

inline void readOptional(const JsonReader& r, const QString& k, std::optional<double>& out) {
  out = r.optionalDouble(k);
}
inline void readOptional(const JsonReader& r, const QString& k, std::optional<QString>& out) {
  out = r.optionalString(k);
}

// A nested record, or a list of them: its own writeJson() when it has one.
template <class T>
void writeRecord(JsonTextWriter& w, const T& record) {
  if constexpr (requires { record.writeJson(w); })
    record.writeJson(w);
  else
    w.value(record.toJson());
}
template <class T>
void writeRecords(JsonTextWriter& w, const QList<T>& records) {
  w.beginArray();
  for (const T& record : records) writeRecord(w, record);
  w.endArray();
}
template <class T>
QJsonArray recordsJson(const QList<T>& records) {
  QJsonArray out;
  for (const T& record : records) out.append(record.toJson());
  return out;
}

// The put and write halves of an entry. A member is written through
// `Value`, a function of the member giving what goes into the JSON (the
// member itself by default); an optional member only when it is set.
template <class T>
const T& asIs(const T& member) {
  return member;
}

template <auto M, auto Value = &asIs<TypeOf<M>>>
void putValue(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  o.insert(k, Value(c.*M));
}
template <auto M, auto Value = &asIs<TypeOf<M>>>
void writeValue(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  w.key(k);
  w.value(Value(c.*M));
}
template <auto M, auto Value = &asIs<typename TypeOf<M>::value_type>>
void putIfSet(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  if (c.*M) o.insert(k, Value(*(c.*M)));
}
template <auto M, auto Value = &asIs<typename TypeOf<M>::value_type>>
void writeIfSet(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  if (!(c.*M)) return;
  w.key(k);
  w.value(Value(*(c.*M)));
}

// Always written; read with the record's declared value as the default.
template <auto M>
JsonField<RecordOf<M>> valueOr(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { c.*M = readOr(r, k, c.*M); },
          &putValue<M>, &writeValue<M>};
}

// Always written; missing fails the read.
template <auto M>
JsonField<RecordOf<M>> required(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { readRequired(r, k, c.*M); },
          &putValue<M>, &writeValue<M>};
}

// Written when set; missing or null reads as unset.
template <auto M>
JsonField<RecordOf<M>> optional(const char* key) {
  using R = RecordOf<M>;
  return {key, [](R& c, const JsonReader& r, const QString& k) { readOptional(r, k, c.*M); },
          &putIfSet<M>, &writeIfSet<M>};
}

// Written, never read back (the reader leaves the declared value).
template <auto M>
JsonField<RecordOf<M>> writtenOnly(const char* key) {
  return {key, nullptr, &putValue<M>, &writeValue<M>};
}

// The put and write halves of nested records and lists of them.
template <auto M>
void putRecord(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  o.insert(k, (c.*M).toJson());
}
template <auto M>
void writeRecordMember(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  w.key(k);
  writeRecord(w, c.*M);
}
template <auto M>
void putRecordIfSet(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  if (c.*M) o.insert(k, (c.*M)->toJson());
}
template <auto M>
void writeRecordIfSet(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  if (!(c.*M)) return;
  w.key(k);
  writeRecord(w, *(c.*M));
}
template <auto M>
void putRecords(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  o.insert(k, recordsJson(c.*M));
}
template <auto M>
void writeRecordsMember(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  w.key(k);
  writeRecords(w, c.*M);
}
template <auto M>
void putRecordsIfSet(const RecordOf<M>& c, QJsonObject& o, const QString& k) {
  if (c.*M) o.insert(k, recordsJson(*(c.*M)));
}
template <auto M>
void writeRecordsIfSet(const RecordOf<M>& c, JsonTextWriter& w, JsonKey k) {
  if (!(c.*M)) return;
  w.key(k);
  writeRecords(w, *(c.*M));
}

// A nested record, always written; read when present (an object), else the
// declared value stays.
template <auto M>
JsonField<RecordOf<M>> record(const char* key) {
  using R = RecordOf<M>;
  using T = TypeOf<M>;
  return {key,
          [](R& c, const JsonReader& r, const QString& k) {
            if (const auto o = r.optionalObject(k)) c.*M = T::fromJson(*o);
          },
          &putRecord<M>, &writeRecordMember<M>};
}

// A nested record that must be present.
template <auto M>
JsonField<RecordOf<M>> requiredRecord(const char* key) {
  using R = RecordOf<M>;
  using T = TypeOf<M>;
  return {
      key,
      [](R& c, const JsonReader& r, const QString& k) { c.*M = T::fromJson(r.requireObject(k)); },
      &putRecord<M>, &writeRecordMember<M>};
}

// An optional nested record: written when set, read when an object is there.
template <auto M>
JsonField<RecordOf<M>> optionalRecord(const char* key) {
  using R = RecordOf<M>;
  using T = typename TypeOf<M>::value_type;
  return {key,
          [](R& c, const JsonReader& r, const QString& k) {
            if (const auto o = r.optionalObject(k)) c.*M = T::fromJson(*o);
          },
          &putRecordIfSet<M>, &writeRecordIfSet<M>};
}

// A list of records, always written; missing or null reads as empty.
template <auto M>
JsonField<RecordOf<M>> records(const char* key) {
  using R = RecordOf<M>;
  using T = typename TypeOf<M>::value_type;
  return {key,
          [](R& c, const JsonReader& r, const QString& k) {
            c.*M = r.objectListOr<T>(k, &T::fromJson);
          },
          &putRecords<M>, &writeRecordsMember<M>};
}

// An optional list of records: written when set (an empty list stays
// empty), read when present and not null.
template <auto M>
JsonField<RecordOf<M>> optionalRecords(const char* key) {
  using R = RecordOf<M>;
  using T = typename TypeOf<M>::value_type::value_type;
  return {key,
          [](R& c, const JsonReader& r, const QString& k) {
            if (r.has(k)) c.*M = r.objectListOr<T>(k, &T::fromJson);
          },
          &putRecordsIfSet<M>, &writeRecordsIfSet<M>};
}

}  // namespace JsonFieldKinds
