#include "Engine/Generation/AudioGen.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonTextWriter.h"
#include "Platform/SharedJobs.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <memory>

namespace AudioGen {

namespace {

SharedJobs<GeneratedAudio>& flights() {
  static SharedJobs<GeneratedAudio> inFlight;  // by sound file; main thread only
  return inFlight;
}

void writeBeat(JsonTextWriter& w, const BeatGrid::Analysis& beat) {
  w.beginObject();
  w.key(QLatin1StringView("bpm"));
  w.value(beat.bpm);
  w.key(QLatin1StringView("beatSec"));
  w.value(beat.beatSec);
  w.key(QLatin1StringView("barSec"));
  w.value(beat.barSec);
  w.key(QLatin1StringView("firstDownbeatSec"));
  w.value(beat.firstDownbeatSec);
  w.key(QLatin1StringView("durationSec"));
  w.value(beat.durationSec);
  w.endObject();
}

}  // namespace

QString kindText(Kind kind) {
  switch (kind) {
    case Kind::music:
      return QStringLiteral("music");
    case Kind::sfx:
      return QStringLiteral("sfx");
    case Kind::voiceover:
      return QStringLiteral("voiceover");
  }
  return {};
}

std::optional<Kind> kindFrom(const QString& text) {
  for (const Kind k : {Kind::music, Kind::sfx, Kind::voiceover})
    if (kindText(k) == text) return k;
  return std::nullopt;
}

QString soundsDirectory() {
  const QString folder = AppPaths::dataFolder(QStringLiteral("sounds"));
  return folder;
}

QString hash(const QStringList& parts) {
  const QByteArray digest =
      QCryptographicHash::hash(parts.join(u'|').toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.left(16).toHex());
}

QString shortName(const QString& text, const QString& prefix) {
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  return prefix + QStringLiteral(": ") + words.mid(0, 4).join(u' ');
}

QString soundPath(const QString& prefix, const QString& key) {
  return QDir(soundsDirectory()).filePath(prefix + key + QStringLiteral(".mp3"));
}

QString sidecarPath(const QString& audioPath) {
  QString path = audioPath;
  if (path.endsWith(QStringLiteral(".mp3")))
    path.chop(3);
  else
    path += u'.';
  return path + QStringLiteral("json");
}

QByteArray encodeSidecar(const Sidecar& s) {
  JsonTextWriter w(256);
  w.beginObject();
  w.key(QLatin1StringView("prompt"));
  w.value(s.prompt);
  w.key(QLatin1StringView("kind"));
  w.plainValue(QLatin1StringView(kindText(s.kind).toLatin1()));
  if (s.lengthSec) {
    w.key(QLatin1StringView("lengthSec"));
    w.value(*s.lengthSec);
  }
  w.key(QLatin1StringView("createdAt"));
  w.value(s.createdAt.toUTC().toString(Qt::ISODate));
  if (s.beat) {
    w.key(QLatin1StringView("beat"));
    writeBeat(w, *s.beat);
  }
  if (s.plan) {
    w.key(QLatin1StringView("plan"));
    s.plan->write(w);
  }
  w.endObject();
  return w.take();
}

std::optional<Sidecar> decodeSidecar(const QByteArray& bytes) {
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return std::nullopt;
  try {
    const JsonReader r(doc.object());
    Sidecar s;
    s.prompt = r.requireString(QStringLiteral("prompt"));
    const std::optional<Kind> kind = kindFrom(r.requireString(QStringLiteral("kind")));
    if (!kind) return std::nullopt;
    s.kind = *kind;
    s.createdAt = QDateTime::fromString(r.requireString(QStringLiteral("createdAt")), Qt::ISODate);
    if (!s.createdAt.isValid()) return std::nullopt;
    s.lengthSec = r.optionalDouble(QStringLiteral("lengthSec"));
    if (const std::optional<JsonReader> beat = r.optionalObject(QStringLiteral("beat")))
      s.beat = BeatGrid::Analysis::fromJson(*beat);
    if (const std::optional<JsonReader> plan = r.optionalObject(QStringLiteral("plan")))
      s.plan = CompositionPlan::fromJson(*plan);
    return s;
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

QCoro::Task<bool> exists(QString path) {
  co_return co_await QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
}

QCoro::Task<> writeSound(QString path, QByteArray bytes) {
  const AtomicFile::Result written =
      co_await QtConcurrent::run([path, bytes] { return AtomicFile::write(path, bytes); });
  if (written.ok()) co_return;
  if (const std::optional<DiskGuard::Failure> disk = DiskGuard::translate(
          DiskGuard::SystemError{written.errorNumber, written.errorText}, path))
    throw *disk;
  throw QorError::generationFailed(written.errorText);
}

QCoro::Task<GeneratedAudio> share(QString path, std::function<QCoro::Task<GeneratedAudio>()> work,
                                  CancelFlag cancel) {
  co_return co_await flights().run(path, std::move(work), std::move(cancel));
}

QCoro::Task<bool> fill(QString path, std::function<QCoro::Task<QByteArray>()> make,
                       CancelFlag cancel) {
  const GeneratedAudio made = co_await share(
      path,
      [path, make, cancel]() -> QCoro::Task<GeneratedAudio> {
        GeneratedAudio out;
        out.path = path;
        out.cached = co_await exists(path);
        cancel.throwIfCancelled();
        if (!out.cached) co_await writeSound(path, co_await make());
        co_return out;
      },
      cancel);
  co_return made.cached;
}

}  // namespace AudioGen
