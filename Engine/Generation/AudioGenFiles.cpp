#include "Engine/Generation/AudioGen.h"

#include "Engine/Generation/AudioGenFlight.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonTextWriter.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <memory>

namespace AudioGen {

namespace {

QHash<QString, std::shared_ptr<Flight>>& flights() {
  static QHash<QString, std::shared_ptr<Flight>> inFlight;  // main thread only
  return inFlight;
}

constexpr std::chrono::milliseconds kCancelLook{20};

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
  throw AudioError::failed(written.errorText);
}

QCoro::Task<GeneratedAudio> share(QString path, std::function<QCoro::Task<GeneratedAudio>()> work,
                                  CancelFlag cancel) {
  for (;;) {
    cancel.throwIfCancelled();
    if (const std::shared_ptr<Flight> flight = flights().value(path)) {
      // Join the work in flight; only this caller's wait ends on its cancel.
      while (!flight->done) {
        co_await qCoro(flight.get(), &Flight::finished, kCancelLook);
        cancel.throwIfCancelled();
      }
      if (flight->ownerCancelled) continue;  // run it again, as its own
      if (flight->error) std::rethrow_exception(flight->error);
      GeneratedAudio copy = *flight->result;  // the result stays for the other callers
      co_return copy;
    }

    const auto flight = std::make_shared<Flight>();
    flights().insert(path, flight);
    const auto finish = [&] {
      if (flights().value(path) == flight) flights().remove(path);
      flight->finish();  // wakes the joined callers
    };
    try {
      flight->result = co_await work();
    } catch (const CancelledError&) {
      flight->ownerCancelled = true;
      finish();
      throw;
    } catch (...) {
      flight->error = std::current_exception();
      finish();
      throw;
    }
    finish();
    GeneratedAudio copy = *flight->result;
    co_return copy;
  }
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
