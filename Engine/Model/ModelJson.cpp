#include "Engine/Model/ModelJson.h"

#include "Platform/Json.h"

#include <algorithm>

void writeUuidText(const QUuid& id, char* out) {
  const auto bytes = [&out](quint64 value, int count) {
    for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) {
      *out++ = "0123456789ABCDEF"[(value >> (shift + 4)) & 0xf];
      *out++ = "0123456789ABCDEF"[(value >> shift) & 0xf];
    }
  };
  bytes(id.data1, 4);
  *out++ = '-';
  bytes(id.data2, 2);
  *out++ = '-';
  bytes(id.data3, 2);
  *out++ = '-';
  bytes(quint64(id.data4[0]) << 8 | id.data4[1], 2);
  *out++ = '-';
  for (int i = 2; i < 8; ++i) bytes(id.data4[i], 1);
}

QString uuidText(const QUuid& id) {
  char text[kUuidTextLength];
  writeUuidText(id, text);
  return QString::fromLatin1(text, kUuidTextLength);
}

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
