#include "Platform/QorError.h"

#include "Platform/Cancel.h"

#include <utility>

QorError::QorError(Kind k, QString r) : kind(k), reason(std::move(r)) {
  what_ = errorDescription().toUtf8();
}

QorError QorError::of(const std::exception_ptr& thrown, const QString& otherwise) {
  try {
    std::rethrow_exception(thrown);
  } catch (const QorError& e) {
    return e;
  } catch (const CancelledError&) {
    return cancelled();
  } catch (const std::exception& e) {
    return hostedFailed(QString::fromUtf8(e.what()));
  } catch (...) {
    return hostedFailed(otherwise);
  }
}

QorError QorError::diskFull(const QString& reason, qint64 freeBytes, qint64 neededBytes) {
  QorError error(Kind::diskFull, reason);
  error.freeBytes = freeBytes;
  error.neededBytes = neededBytes;
  return error;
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
    case Kind::generationFailed:
    case Kind::notSignedIn:
    case Kind::cancelled:
    case Kind::diskFull:
    case Kind::diskNotWritable:
      return reason;
    case Kind::readFailed:
      break;
  }
  return reason.isEmpty() ? QStringLiteral("The file could not be read") : reason;
}
