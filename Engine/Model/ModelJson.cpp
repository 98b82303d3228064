#include "Engine/Model/ModelJson.h"

#include "Platform/Json.h"

#include <algorithm>

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid uuidOrFresh(const JsonReader& reader, const QString& key) {
  if (const auto id = reader.optionalUuid(key)) return *id;
  return QUuid::createUuid();
}

QString urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

QUrl requireUrl(const JsonReader& reader, const QString& key) {
  const QString text = reader.requireString(key);
  const QUrl url(text, QUrl::StrictMode);
  if (text.isEmpty() || !url.isValid()) reader.fail(key, QStringLiteral("expected a URL"));
  return url;
}

std::optional<ReferenceDate> optionalDate(const JsonReader& reader, const QString& key) {
  if (const auto seconds = reader.optionalDouble(key)) return ReferenceDate{*seconds};
  return std::nullopt;
}

ReferenceDate requireDate(const JsonReader& reader, const QString& key) {
  return ReferenceDate{reader.requireDouble(key)};
}

QSet<qint64> readTrackSet(const JsonReader& reader, const QString& key) {
  const QList<qint64> list = reader.listOr<qint64>(key, &jsonInt);
  return QSet<qint64>(list.cbegin(), list.cend());
}

QJsonArray trackSetToJson(const QSet<qint64>& tracks) {
  QList<qint64> sorted(tracks.cbegin(), tracks.cend());
  std::sort(sorted.begin(), sorted.end());
  QJsonArray out;
  for (qint64 t : sorted) out.append(t);
  return out;
}

QList<QString> readStringList(const JsonReader& reader, const QString& key) {
  return reader.listOr<QString>(key, &jsonString);
}
