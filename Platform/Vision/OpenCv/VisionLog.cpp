#include "Platform/Vision/OpenCv/VisionLog.h"

#include "Platform/Log.h"

#include <cstdio>

namespace {

VisionModule::LogDoors doors;

void toStandardError(const QString& component, const QString& message) {
  const QByteArray bytes = (component + QStringLiteral(": ") + message).toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

}  // namespace

namespace VisionLog {

void attach(const VisionModule::LogDoors& given) { doors = given; }

}  // namespace VisionLog

namespace Log {

void line(const QString& component, const QString& message) {
  if (doors.line)
    doors.line(component, message);
  else
    toStandardError(component, message);
}

void lineOnce(const QString& component, const QString& key, const QString& message) {
  if (doors.lineOnce)
    doors.lineOnce(component, key, message);
  else
    toStandardError(component, message);
}

void outputLine(const QString& component, const QString& message) {
  if (doors.outputLine) {
    doors.outputLine(component, message);
    return;
  }
  const QByteArray bytes = (component + QStringLiteral(": ") + message).toUtf8();
  std::fprintf(stdout, "%s\n", bytes.constData());
  std::fflush(stdout);
}

}  // namespace Log
