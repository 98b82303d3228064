#pragma once
// Helpers for the motion document tests: JSON text to readers, and the
// message of the decoding failure a call raises.

#include "Platform/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace MotionTest {

inline QJsonObject object(const char* json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    qFatal("bad fixture JSON: %s", json);
  return doc.object();
}

inline JsonReader reader(const char* json, const QString& path = {}) {
  return JsonReader(object(json), path);
}

// The decoding failure `call` raises, or "(no failure)".
inline QString failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const JsonDecodeError& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

}  // namespace MotionTest
