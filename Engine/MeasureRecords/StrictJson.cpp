#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference::Strict {

namespace {

void requirePresent(const JsonReader& r, const QString& key) {
  if (!r.has(key)) r.fail(key, QStringLiteral("missing required key"));
}

QList<double> readDoubles(const JsonReader& r, const QString& key) {
  return r.listOr<double>(key, jsonDouble);
}

QStringList readStrings(const JsonReader& r, const QString& key) {
  const QList<QString> texts = r.listOr<QString>(key, jsonString);
  return QStringList(texts.begin(), texts.end());
}

// Runs a reader of another module, turning whatever it throws into a
// JsonDecodeError at the record's path.
template <class Read>
auto foreign(const JsonReader& r, const char* what, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const JsonDecodeError&) {
    throw;
  } catch (const std::exception& e) {
    throw JsonDecodeError(r.path(), QString::fromUtf8(e.what()));
  } catch (...) {
    throw JsonDecodeError(r.path(), QStringLiteral("unreadable %1").arg(QLatin1StringView(what)));
  }
}

}  // namespace

QList<double> doubles(const JsonReader& r, const QString& key) {
  requirePresent(r, key);
  return readDoubles(r, key);
}

std::optional<QList<double>> optionalDoubles(const JsonReader& r, const QString& key) {
  if (!r.has(key)) return std::nullopt;
  return readDoubles(r, key);
}

QStringList strings(const JsonReader& r, const QString& key) {
  requirePresent(r, key);
  return readStrings(r, key);
}

std::optional<QStringList> optionalStrings(const JsonReader& r, const QString& key) {
  if (!r.has(key)) return std::nullopt;
  return readStrings(r, key);
}

ColorRead colorRead(const JsonReader& r) {
  return foreign(r, "colour read", [&] { return ColorRead::fromJson(r); });
}

TextureRead textureRead(const JsonReader& r) {
  return foreign(r, "texture read", [&] { return TextureRead::fromJson(r); });
}

FontMatch::Candidate fontCandidate(const JsonReader& r) {
  std::optional<FontMatch::Candidate> candidate =
      foreign(r, "font match", [&] { return FontMatch::Candidate::fromJson(r.object()); });
  if (!candidate)
    throw JsonDecodeError(r.path(), QStringLiteral("not a font match (family, weight, weightName, "
                                                   "tracking, score and category)"));
  return *std::move(candidate);
}

QJsonArray numbers(const QList<double>& values) {
  QJsonArray out;
  for (const double v : values) out.append(v);
  return out;
}

}  // namespace StyleReference::Strict
