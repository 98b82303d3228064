#pragma once
// The application's one general error: a kind and the reason, shown to the
// user as errorDescription() ("Invalid LUT: missing LUT_3D_SIZE"). A file
// that could not be read at all is reported with the platform's own text,
// unchanged (kind readFailed); so is a project file that could not be
// opened or saved, whose sentence already names the file (projectFailed);
// so is a hosted call that failed, whose sentence names the service
// (hostedFailed, Platform/HostedCall).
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
    hostedFailed
  };

  QorError(Kind kind, QString reason);

  static QorError invalidLUT(const QString& reason) { return {Kind::invalidLUT, reason}; }
  static QorError exportFailed(const QString& reason) { return {Kind::exportFailed, reason}; }
  static QorError captureFailed(const QString& reason) { return {Kind::captureFailed, reason}; }
  static QorError readFailed(const QString& reason) { return {Kind::readFailed, reason}; }
  static QorError projectFailed(const QString& reason) { return {Kind::projectFailed, reason}; }
  static QorError hostedFailed(const QString& reason) { return {Kind::hostedFailed, reason}; }

  Kind kind;
  QString reason;

  // Never empty: "Invalid LUT: ", "Export failed: " or "Capture failed: "
  // followed by the reason; a read or project failure's own text.
  QString errorDescription() const;
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QByteArray what_;
};
