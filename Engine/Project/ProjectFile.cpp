#include "Engine/Project/ProjectFile.h"

#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectEncoder.h"
#include "Engine/Project/ProjectTextParse.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileRead.h"
#include "Platform/Json.h"
#include "Platform/JsonTextWriter.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

namespace ProjectFile {

namespace {

[[noreturn]] void throwNonFinite(const QJsonObject& envelope) {
  const QString where = findNonFinite(envelope).value_or(QStringLiteral("state"));
  throw Error(0,
              QStringLiteral("The project can't be saved: ") + where +
                  QStringLiteral(" is not a finite number."),
              {});
}

QJsonObject envelopeOf(const QJsonObject& documentJson) {
  QJsonObject envelope;
  envelope.insert(QStringLiteral("version"), 1);
  envelope.insert(QStringLiteral("state"), documentJson);
  return envelope;
}

// The compact text of the envelope; `indented` is the length of its
// indented form.
QByteArray compactText(const QJsonObject& envelope, qsizetype* indented, bool* nonFinite) {
  JsonTextWriter w;
  w.value(envelope);
  *indented = w.indentedSize();
  *nonFinite = w.hasNonFinite();
  return w.take();
}

}  // namespace

QString contentType() { return QStringLiteral("com.qor.video.project"); }

QString extension() { return QStringLiteral("qor"); }

Error::Error(int c, QString d, QString p)
    : code(c), description(std::move(d)), path(std::move(p)), what_(description.toUtf8()) {}

const char* Error::what() const noexcept { return what_.constData(); }

QByteArray encode(const QJsonObject& documentJson) {
  const QJsonObject envelope = envelopeOf(documentJson);
  qsizetype indented = 0;
  bool nonFinite = false;
  QByteArray text = compactText(envelope, &indented, &nonFinite);
  if (nonFinite) throwNonFinite(envelope);
  if (indented <= kPrettyLimit) text = JsonTextWriter::indent(text, indented);
  return text;
}

QByteArray encode(const ProjectState& state) {
  if (auto text = ProjectEncoder::encode(state, kPrettyLimit)) return *std::move(text);
  throwNonFinite(envelopeOf(state.toJson()));  // the slow path names the value
}

QJsonObject decodeEnvelope(const QByteArray& bytes, const QString& path) {
  QJsonParseError parse{};
  const QJsonDocument doc = ProjectTextParse::parse(bytes, &parse, QThread::idealThreadCount());
  if (parse.error != QJsonParseError::NoError)
    throw Error(0,
                QStringLiteral("The file isn't a project file (") + parse.errorString() +
                    QStringLiteral(" at offset ") + QString::number(parse.offset) +
                    QStringLiteral(")."),
                path);
  if (!doc.isObject()) throw Error(0, QStringLiteral("The file isn't a project file."), path);
  try {
    const JsonReader envelope(doc.object());
    envelope.requireInt(QStringLiteral("version"));
    return envelope.requireObject(QStringLiteral("state")).object();
  } catch (const JsonDecodeError& e) {
    throw Error(0, e.message(), path);
  }
}

QByteArray readBytes(const QString& path) {
  FileRead::Result read = FileRead::readAll(path, kReadLimit);
  if (!read.ok()) throw Error(read.errorNumber, read.errorText, path);
  return std::move(read.bytes);
}

Result<QJsonObject> readEnvelope(const QString& path) {
  try {
    return decodeEnvelope(readBytes(path), path);
  } catch (const Error& e) {
    return QorError::projectFailed(e.description);
  }
}

void writeBytes(const QByteArray& bytes, const QString& path, ProjectVersions& versions) {
  std::optional<QString> backup = versions.keep(path, bytes);
  auto error = FileWrites::replaceAtomically(path, bytes);
  if (error && backup && AtomicFile::causeOf(error->code) == AtomicFile::FailureCause::DiskFull) {
    // On a nearly full disk the backup may have taken the room the save
    // needed. It is a copy of the unchanged file: give it up and try once
    // more, as a save whose backup could not be kept does.
    versions.discard(*backup, path, error->description);
    backup.reset();
    error = FileWrites::replaceAtomically(path, bytes);
  }
  if (error) {
    // The file is unchanged and no copy of it stays behind: the save that
    // next succeeds (a Retry seconds later) keeps one.
    if (!backup) versions.rearm(path);
    throw Error(error->code, error->description, path);
  }
}

Loaded load(const QString& path) {
  const QJsonObject stateJson = decodeEnvelope(readBytes(path), path);
  Loaded loaded;
  try {
    loaded.state = ProjectState::fromJson(JsonReader(stateJson, QStringLiteral("state")));
  } catch (const JsonDecodeError& e) {
    throw Error(0, e.message(), path);
  }
  for (const MediaAsset& asset : std::as_const(loaded.state.library)) {
    const QString file = asset.url.isLocalFile() ? asset.url.toLocalFile() : asset.url.path();
    if (file.isEmpty() || !QFileInfo::exists(file)) loaded.missing.append(asset.name);
  }
  return loaded;
}

void save(const ProjectState& state, const QString& path, ProjectVersions& versions) {
  writeBytes(encode(state), path, versions);
}

}  // namespace ProjectFile
