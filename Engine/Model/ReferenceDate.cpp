#include "Engine/Model/ReferenceDate.h"

#include <chrono>
#include <cmath>

ReferenceDate ReferenceDate::now() {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return {static_cast<double>(us) / 1e6 - kUnixOffset};
}

ReferenceDate ReferenceDate::fromDateTime(const QDateTime& dateTime) {
  return {static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0 - kUnixOffset};
}

QDateTime ReferenceDate::toDateTime() const {
  const double ms = std::round((secondsSinceReference + kUnixOffset) * 1000.0);
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}
