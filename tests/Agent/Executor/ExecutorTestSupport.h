#pragma once
// Helpers of the executor tests: JSON fixtures and readable Qt values in
// failure messages.

#include "Agent/Executor/ToolResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(", ").toStdString() << ']';
}
inline void PrintTo(const QJsonObject& o, std::ostream* os) {
  *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const ToolResult& r, std::ostream* os) {
  if (r.isImage())
    *os << "image " << r.mediaType.toStdString();
  else
    *os << QJsonDocument(r.json.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

namespace exectest {

inline QJsonObject objectOf(const char* json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) qFatal("bad fixture: %s", json);
  return doc.object();
}

// The object's keys, sorted.
inline QStringList keysOf(const QJsonObject& o) { return o.keys(); }

}  // namespace exectest
