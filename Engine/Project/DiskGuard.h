#pragma once
// Guards writes against the two failures users meet in practice: a full disk
// and a folder qor may not write to. Stateless; every function may run on any
// thread, usually inside the background task just before the guarded write.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace DiskGuard {

// Added to every space requirement, and reported as the need when a write has
// already failed for lack of space: 256 MiB.
inline constexpr qint64 kSafetyMargin = 268'435'456;
// The probe file: one zero byte, written and removed again, in qor's private
// temporary folder when that lies on the device of the folder under test,
// else in that folder. One a killed process left is swept: in the private
// folder at the guard's first use in a process, in a folder at its next
// probe.
inline constexpr const char* kProbeFileName = ".qor-write-probe";

// A failure of the guard, carrying the sentence shown to the user.
struct Failure : std::exception {
  enum class Kind { outOfSpace, notWritable };

  static Failure outOfSpace(qint64 free, qint64 needed);
  static Failure notWritable(QString path, QString reason);

  Kind kind = Kind::notWritable;
  qint64 free = 0;    // outOfSpace: bytes available
  qint64 needed = 0;  // outOfSpace: bytes wanted
  QString path;       // notWritable: the folder
  QString reason;     // notWritable: the system's description of the error

  QString message() const;
  const char* what() const noexcept override;
  bool operator==(const Failure& other) const;

 private:
  QByteArray what_;
};

// A write error as the system reported it: the errno value (0 when there is
// none, e.g. an encoding failure) and its description.
struct SystemError {
  int code = 0;
  QString description;
};

// Bytes available to this user on the volume holding `path` (a file or a
// folder; the nearest existing ancestor is measured), or nullopt when the
// volume cannot be read.
std::optional<qint64> availableBytes(const QString& path);

// What ensureWritable asks of the system; tests replace either function.
struct Probe {
  std::function<std::optional<qint64>(const QString& folder)> available = availableBytes;
  // Writes `bytes` atomically to `path`; returns the error, or nullopt on success.
  std::function<std::optional<SystemError>(const QString& path, const QByteArray& bytes)> write;
};

// Returns when `folder` (created with its parents when missing) has room for
// `needBytes` plus the margin, may be written by this user and accepts a
// probe write; throws Failure otherwise, never any other exception.
void ensureWritable(const QString& folder, qint64 needBytes, const Probe& probe = {});

// Removes a probe file a killed process left in `folder`; what was removed.
QStringList sweepProbes(const QString& folder);

// The guard's reading of a write error that has already happened, for the
// file `writing` (optional): ENOSPC and EDQUOT mean the disk is full; EACCES,
// EPERM and EROFS mean the folder is not writable; anything else gives nullopt.
std::optional<Failure> translate(const SystemError& error,
                                 const std::optional<QString>& writing = std::nullopt);

// Decimal byte count in megabytes or gigabytes ("268.4 MB", "1.5 GB").
QString formatSize(qint64 bytes);

}  // namespace DiskGuard
