#include "Platform/Log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>

namespace {

// Never destroyed: threads that are not joined at exit may still log.
QMutex& sinkMutex() {
  static auto* m = new QMutex;
  return *m;
}

std::function<void(const QString&)>& sink() {
  static auto* s = new std::function<void(const QString&)>;
  return *s;
}

}  // namespace

namespace Log {

namespace {

void write(std::FILE* stream, const QString& component, const QString& message) {
  const QString text = component + QStringLiteral(": ") + message;
  QMutexLocker lock(&sinkMutex());
  if (sink()) {
    sink()(text);
    return;
  }
  const QByteArray bytes = text.toUtf8();
  std::fprintf(stream, "%s\n", bytes.constData());
  std::fflush(stream);
}

}  // namespace

void line(const QString& component, const QString& message) { write(stderr, component, message); }

void lineOnce(const QString& component, const QString& key, const QString& message) {
  static QMutex mutex;
  static QSet<QString> logged;
  {
    QMutexLocker lock(&mutex);
    const QString seen = component + QLatin1Char('\n') + key;
    if (logged.contains(seen)) return;
    logged.insert(seen);
  }
  line(component, message);
}

void outputLine(const QString& component, const QString& message) {
  write(stdout, component, message);
}

void setSink(std::function<void(const QString&)> s) {
  QMutexLocker lock(&sinkMutex());
  sink() = std::move(s);
}

}  // namespace Log
