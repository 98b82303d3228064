#pragma once
// Inside the reference records' readers (not for their callers): the strict
// reading rules as throwing steps, and the one boundary that turns every
// failure into "no record".
//
// A record's reader is one function that throws JsonDecodeError at the
// first fault; the nested records are read by calling theirs, so a fault
// anywhere unwinds through every enclosing record. Only the public
// fromJson() of each record runs a reader, through `guarded`, which catches
// everything: no exception leaves a reader and no half-read record is kept.

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/FontCandidate.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/MeasureRecords/TextureRead.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace StyleReference::Strict {

// What `read()` gives, or nothing with the failure's text in `*failure`.
template <class Read>
auto guarded(Read&& read, QString* failure) noexcept -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const JsonDecodeError& e) {
    if (failure) *failure = e.message();
  } catch (const std::exception& e) {
    if (failure) *failure = QString::fromUtf8(e.what());
  } catch (...) {
    if (failure) *failure = QStringLiteral("unreadable record");
  }
  return std::nullopt;
}

// ---- Plain values (a missing key, a null or another type throws) ----------

QList<double> doubles(const JsonReader& r, const QString& key);
std::optional<QList<double>> optionalDoubles(const JsonReader& r, const QString& key);
QStringList strings(const JsonReader& r, const QString& key);
std::optional<QStringList> optionalStrings(const JsonReader& r, const QString& key);

// An enumeration: the raw text under `key` mapped by `fromRaw`; an unknown
// text throws.
template <class E>
E enumeration(const JsonReader& r, const QString& key,
              std::optional<E> (*fromRaw)(const QString&)) {
  const QString text = r.requireString(key);
  if (const std::optional<E> value = fromRaw(text)) return *value;
  r.fail(key, QStringLiteral("unknown value \"%1\"").arg(text));
}
template <class E>
std::optional<E> optionalEnumeration(const JsonReader& r, const QString& key,
                                     std::optional<E> (*fromRaw)(const QString&)) {
  if (!r.has(key)) return std::nullopt;
  return enumeration(r, key, fromRaw);
}

// ---- Records (each throws at its first fault) ------------------------------

template <class T>
using Reader = T (*)(const JsonReader&);

// A list of records under `key`, each read by `read`; the list is required.
template <class T>
QList<T> records(const JsonReader& r, const QString& key, Reader<T> read) {
  if (!r.has(key)) r.fail(key, QStringLiteral("missing required key"));
  return r.objectListOr<T>(key, read);
}
template <class T>
std::optional<QList<T>> optionalRecords(const JsonReader& r, const QString& key, Reader<T> read) {
  if (!r.has(key)) return std::nullopt;
  return r.objectListOr<T>(key, read);
}
template <class T>
T record(const JsonReader& r, const QString& key, Reader<T> read) {
  return read(r.requireObject(key));
}
template <class T>
std::optional<T> optionalRecord(const JsonReader& r, const QString& key, Reader<T> read) {
  if (const std::optional<JsonReader> o = r.optionalObject(key)) return read(*o);
  return std::nullopt;
}

// The embedded records of other modules, read by their own readers, with
// whatever those do on a fault (throw anything, answer nothing) turned into
// a JsonDecodeError here.
ColorRead colorRead(const JsonReader& r);
TextureRead textureRead(const JsonReader& r);
FontMatch::Candidate fontCandidate(const JsonReader& r);

Tone tone(const JsonReader& r);
ColourContrast colourContrast(const JsonReader& r);
Look look(const JsonReader& r);
Colour colour(const JsonReader& r);
Shot shot(const JsonReader& r);
Pacing pacing(const JsonReader& r);
Motion motion(const JsonReader& r);
Framing framing(const JsonReader& r);
TypeLook typeLook(const JsonReader& r);
TextSystem textSystem(const JsonReader& r);
Typography typography(const JsonReader& r);
BeatSync beatSync(const JsonReader& r);
Music music(const JsonReader& r);
MusicCharacter musicCharacter(const JsonReader& r);
TransitionSound transitionSound(const JsonReader& r);
SoundDesign soundDesign(const JsonReader& r);
Speech::Line speechLine(const JsonReader& r);
Speech speech(const JsonReader& r);
ShotMap::Shot shotMapShot(const JsonReader& r);
ShotMap shotMap(const JsonReader& r);
Measurements measurements(const JsonReader& r);

// ---- Writing helpers --------------------------------------------------------

QJsonArray numbers(const QList<double>& values);
template <class T>
QJsonArray recordsJson(const QList<T>& records) {
  QJsonArray out;
  for (const T& record : records) out.append(record.toJson());
  return out;
}
// Puts `value` under `key` when it is present.
template <class T>
void putIfSet(QJsonObject& o, const char* key, const std::optional<T>& value) {
  if (value) o.insert(QLatin1StringView(key), QJsonValue(*value));
}

}  // namespace StyleReference::Strict
