#include "Platform/QorError.h"

#include <utility>

QorError::QorError(Kind k, QString r) : kind(k), reason(std::move(r)) {
  what_ = errorDescription().toUtf8();
}

QString QorError::errorDescription() const {
  switch (kind) {
    case Kind::invalidLUT:
      return QStringLiteral("Invalid LUT: ") + reason;
    case Kind::exportFailed:
      return QStringLiteral("Export failed: ") + reason;
    case Kind::captureFailed:
      return QStringLiteral("Capture failed: ") + reason;
    case Kind::projectFailed:
    case Kind::hostedFailed:
      return reason;
    case Kind::readFailed:
      break;
  }
  return reason.isEmpty() ? QStringLiteral("The file could not be read") : reason;
}
