#include "Engine/Model/CatalogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace CatalogFile {

QByteArray readIfPresent(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

std::optional<QJsonArray> arrayOfObjects(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  const QJsonArray array = doc.array();
  for (const QJsonValue& v : array)
    if (!v.isObject()) return std::nullopt;
  return array;
}

QString stringOr(const QJsonObject& o, const char* key, const QString& fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

}  // namespace CatalogFile
