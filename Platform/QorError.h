#pragma once
// The application's one general error: a kind and the reason, shown to the
// user as errorDescription() ("Invalid LUT: missing LUT_3D_SIZE"). A file
// that could not be read at all is reported with the platform's own text,
// unchanged (kind readFailed); so is a project file that could not be
// opened or saved, whose sentence already names the file (projectFailed);
// so is a hosted call that failed, whose sentence names the service
// (hostedFailed, Platform/HostedCall). The hosted clients' public calls
// answer their failures in the same type: the service failed or refused
// (hostedFailed; the sound studio's own refusals generationFailed), nobody
// is signed in (notSignedIn), the caller stopped it (cancelled), or the
// disk could not take the result (diskFull with the room it found and
// needed, diskNotWritable). Each carries the user's sentence as its reason.
// Thrown inside a module where that module's style is to throw; carried in
// a Result (Platform/Result.h) where a failure crosses into another module.
//
// Thread contract: a value; any thread.

#include <QByteArray>
#include <QString>

#include <exception>

class QorError : public std::exception {
 public:
  enum class Kind {
    invalidLUT,
    exportFailed,
    captureFailed,
    readFailed,
    projectFailed,
    hostedFailed,
    generationFailed,
    notSignedIn,
    cancelled,
    diskFull,
    diskNotWritable
  };

  QorError(Kind kind, QString reason);

  static QorError invalidLUT(const QString& reason) { return {Kind::invalidLUT, reason}; }
  static QorError exportFailed(const QString& reason) { return {Kind::exportFailed, reason}; }
  static QorError captureFailed(const QString& reason) { return {Kind::captureFailed, reason}; }
  static QorError readFailed(const QString& reason) { return {Kind::readFailed, reason}; }
  static QorError projectFailed(const QString& reason) { return {Kind::projectFailed, reason}; }
  static QorError hostedFailed(const QString& reason) { return {Kind::hostedFailed, reason}; }
  static QorError generationFailed(const QString& reason) {
    return {Kind::generationFailed, reason};
  }
  static QorError notSignedIn(const QString& reason) { return {Kind::notSignedIn, reason}; }
  static QorError cancelled() { return {Kind::cancelled, QStringLiteral("cancelled")}; }
  static QorError diskFull(const QString& reason, qint64 freeBytes, qint64 neededBytes);
  static QorError diskNotWritable(const QString& reason) { return {Kind::diskNotWritable, reason}; }

  Kind kind;
  QString reason;
  // diskFull: the room the write found, and what it needed.
  qint64 freeBytes = 0;
  qint64 neededBytes = 0;

  bool isCancelled() const { return kind == Kind::cancelled; }

  // The error a public call answers for what its own code threw: a QorError
  // as it is, a CancelledError as cancelled(), another exception's what() as
  // UTF-8 (hostedFailed), `otherwise` for anything that is no std::exception.
  // `thrown` must hold an exception.
  static QorError of(const std::exception_ptr& thrown, const QString& otherwise);

  // Never empty: "Invalid LUT: ", "Export failed: " or "Capture failed: "
  // followed by the reason; a read or project failure's own text.
  QString errorDescription() const;
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QByteArray what_;
};
