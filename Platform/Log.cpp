#include "Platform/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

QMutex& sinkMutex() {
  static QMutex m;
  return m;
}

std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> s;
  return s;
}

}  // namespace

namespace Log {

void line(const QString& component, const QString& message) {
  const QString text = component + QStringLiteral(": ") + message;
  QMutexLocker lock(&sinkMutex());
  if (sink()) {
    sink()(text);
    return;
  }
  const QByteArray bytes = text.toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

void setSink(std::function<void(const QString&)> s) {
  QMutexLocker lock(&sinkMutex());
  sink() = std::move(s);
}

}  // namespace Log
