#pragma once
// Catalogues shipped as a resource and extended by a file of the user's
// (text styles, motion templates): a JSON array of objects, each with a
// text "id". Read on the main thread at first use; nothing here caches.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CatalogFile {

// The bytes of a regular file or a Qt resource; empty when it is absent or
// cannot be read.
QByteArray readIfPresent(const QString& path);

// The elements of a JSON array that holds only objects; none for any other
// text, so one malformed file is ignored whole.
std::optional<QJsonArray> arrayOfObjects(const QByteArray& json);

// A text member, else `fallback` (also for a member of another type).
QString stringOr(const QJsonObject& o, const char* key, const QString& fallback);

// The records of `sources`, read in order and merged by id: a later
// source's record replaces an earlier one in its place, new ids follow in
// the order first seen. `decode` gives none for an object to leave out;
// the id it is given is the object's text "id" (objects without one are
// left out before `decode` runs).
template <class Record, class Decode>
QList<Record> merged(const QList<QByteArray>& sources, Decode decode) {
  QHash<QString, Record> byID;
  QStringList order;
  for (const QByteArray& source : sources) {
    const std::optional<QJsonArray> array = arrayOfObjects(source);
    if (!array) continue;
    for (const QJsonValue& value : *array) {
      const QJsonObject o = value.toObject();
      const QJsonValue id = o.value(QLatin1String("id"));
      if (!id.isString()) continue;
      std::optional<Record> record = decode(id.toString(), o);
      if (!record) continue;
      if (!byID.contains(id.toString())) order.append(id.toString());
      byID.insert(id.toString(), std::move(*record));
    }
  }
  QList<Record> result;
  result.reserve(order.size());
  for (const QString& id : order) result.append(byID.value(id));
  return result;
}

}  // namespace CatalogFile
