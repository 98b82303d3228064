#pragma once
// Small helpers for the document record tests.

#include "Platform/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace modeltest {

inline QJsonObject objectOf(const char* json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) qFatal("bad fixture: %s", json);
  return doc.object();
}

inline JsonReader readerOf(const char* json, const QString& path = {}) {
  return JsonReader(objectOf(json), path);
}

// The message of the JsonDecodeError thrown by `f`, or "(no failure)".
inline QString failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonDecodeError& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

inline QByteArray bytesOf(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace modeltest
