#pragma once
// The ".qor" project file: UTF-8 JSON holding one envelope object
// {"state": <document>, "version": 1}. Every object's keys are written in
// sorted order and every "/" inside a string as "\/"; the text is indented
// unless that form exceeds 1,000,000 bytes, in which case it is compact.
// Every write of a whole document goes through save()/writeBytes(): the old
// bytes get a dated backup (ProjectVersions), then the new bytes replace the
// file atomically and durably (FileWrites). Callable from any thread.

#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectVersions.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>

namespace ProjectFile {

inline constexpr qint64 kPrettyLimit = 1'000'000;
// The largest file load() reads (256 MiB); a larger one fails with EFBIG.
inline constexpr qint64 kReadLimit = 256LL * 1024 * 1024;

// The document type the application declares for its files.
QString contentType();  // "com.qor.video.project"
QString extension();    // "qor"

// Why a project file could not be read, decoded, encoded or written.
struct Error : std::exception {
  Error(int code, QString description, QString path);
  int code = 0;         // errno of the failed call; 0 for encoding and decoding errors
  QString description;  // the reason, for the user
  QString path;         // the file involved
  const char* what() const noexcept override;

 private:
  QByteArray what_;
};

// The file text for a document's JSON object. Throws Error when a number in
// it is not finite.
QByteArray encode(const QJsonObject& documentJson);
// The same text for a document, streamed from its records without building
// the document's JSON object; the key path is looked for only on failure.
QByteArray encode(const ProjectState& state);

// The document object inside a file's bytes. Throws Error when the bytes are
// not a JSON object, or "version" is missing or not an integer, or "state"
// is missing or not an object. Other envelope members are ignored.
QJsonObject decodeEnvelope(const QByteArray& bytes, const QString& path = {});

// The whole file, when it is a regular file of at most kReadLimit bytes;
// throws Error with the errno (ENOENT, EISDIR, EFBIG, …), or 0 for another
// kind of file.
QByteArray readBytes(const QString& path);

// readBytes then decodeEnvelope, for callers in other modules: the document
// object of the file at `path`, or the failure as QorError::projectFailed
// with Error's description.
Result<QJsonObject> readEnvelope(const QString& path);

// Keeps a dated backup of the file's current bytes (failures only printed),
// then replaces it atomically with `bytes`. When that write fails for lack of
// room after a backup was made, the backup is removed (printed like a backup
// that could not be kept) and the write tried once more. Throws Error when
// the write fails; the file is then as it was. A backup stays behind only
// after a failure other than lack of room; without one, the file's backup
// interval starts over (ProjectVersions::rearm), so the next successful
// save keeps the old bytes.
void writeBytes(const QByteArray& bytes, const QString& path,
                ProjectVersions& versions = ProjectVersions::shared());

// A document read from a file, with the names of library media whose files
// are absent (in library order, repeated names kept). Missing media never
// fail a load.
struct Loaded {
  ProjectState state;
  QStringList missing;
};

// Reads and decodes a project file; throws Error, never a partial result.
Loaded load(const QString& path);

// Encodes `state` and writes it (see writeBytes). Throws Error; an encoding
// failure writes nothing and keeps no backup.
void save(const ProjectState& state, const QString& path,
          ProjectVersions& versions = ProjectVersions::shared());

}  // namespace ProjectFile
