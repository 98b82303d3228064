#include "Engine/Generation/AudioGen.h"

#include "Engine/Generation/FailureText.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace AudioGen {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

void progress(const QString& line) {
  NotificationHub::shared().post(QStringLiteral("qor.agentProgress"), line);
}

std::optional<double> sfxLength(const SfxRequest& r) {
  if (!r.durationSec) return std::nullopt;
  return std::clamp(*r.durationSec, 0.5, 30.0);
}

double sfxInfluence(double influence) { return influence > 0 ? std::min(influence, 1.0) : 0.0; }

QString causeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DiskGuard::Failure& f) {
    return f.kind == DiskGuard::Failure::Kind::outOfSpace ? QStringLiteral("disk_full")
                                                          : QStringLiteral("disk_not_writable");
  } catch (...) {
    return QStringLiteral("write_failed");
  }
}

// The sidecar beside a new sound; a failure to write it is ignored.
QCoro::Task<> writeSidecar(QString audioPath, Sidecar sidecar) {
  co_await QtConcurrent::run([audioPath, sidecar] {
    QFile f(sidecarPath(audioPath));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(encodeSidecar(sidecar));
  });
}

QCoro::Task<std::optional<BeatGrid::Analysis>> measureBeat(QString path) {
  co_return co_await Workers::beats().run([path]() -> std::optional<BeatGrid::Analysis> {
    return BeatGrid::analyzeCached(QUrl::fromLocalFile(path)).analysis;
  });
}

// The disk check off the main thread; its failure is thrown here.
QCoro::Task<> preflightAway(double seconds) {
  const std::optional<DiskGuard::Failure> failure =
      co_await QtConcurrent::run([seconds]() -> std::optional<DiskGuard::Failure> {
        try {
          preflight(seconds);
          return std::nullopt;
        } catch (const DiskGuard::Failure& f) {
          return f;
        }
      });
  if (failure) throw *failure;
}

QCoro::Task<std::optional<Sidecar>> readSidecar(QString audioPath) {
  co_return co_await QtConcurrent::run([audioPath]() -> std::optional<Sidecar> {
    QFile f(sidecarPath(audioPath));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeSidecar(f.readAll());
  });
}

}  // namespace

QString fixedPoint(double value, int decimals) {
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return QString::fromLatin1(text, end.ptr - text);
}

double musicLength(double lengthSec) { return std::min(300.0, std::max(10.0, lengthSec)); }

std::optional<CompositionPlan> musicPlan(const MusicRequest& r) {
  if (r.sections.isEmpty()) return std::nullopt;
  CompositionPlan plan = CompositionPlan::build(r.prompt, r.sections, musicLength(r.lengthSec));
  if (r.instrumental) {
    plan.positiveGlobalStyles.append(QStringLiteral("instrumental"));
    plan.negativeGlobalStyles.append(
        {QStringLiteral("vocals"), QStringLiteral("singing"), QStringLiteral("spoken word")});
  }
  return plan;
}

QString effectivePrompt(const QString& prompt, const QList<MusicSection>& sections) {
  if (sections.isEmpty()) return prompt;
  QStringList clauses;
  for (const MusicSection& s : sections) {
    QString clause = s.style + QStringLiteral(" (~") +
                     QString::number(static_cast<qint64>(std::trunc(s.lengthSeconds))) +
                     QStringLiteral("s)");
    if (s.lyrics && !s.lyrics->isEmpty()) clause += QStringLiteral(" — lyrics: ") + *s.lyrics;
    clauses.append(clause);
  }
  return prompt + QStringLiteral(". Structure: ") + clauses.join(QStringLiteral("; then ")) + u'.';
}

QStringList musicKeyParts(const MusicRequest& r) {
  const double length = musicLength(r.lengthSec);
  return {r.sections.isEmpty() ? QStringLiteral("music") : QStringLiteral("music-plan"),
          effectivePrompt(r.prompt, r.sections),
          QString::number(static_cast<qint64>(std::trunc(length))), boolText(r.instrumental),
          QString::number(r.variant)};
}

QJsonObject musicBody(const MusicRequest& r) {
  const double length = musicLength(r.lengthSec);
  QJsonObject body{{QStringLiteral("prompt"), effectivePrompt(r.prompt, r.sections)},
                   {QStringLiteral("lengthMs"), static_cast<qint64>(std::trunc(length * 1000.0))},
                   {QStringLiteral("instrumental"), r.instrumental}};
  if (const std::optional<CompositionPlan> plan = musicPlan(r))
    body.insert(QStringLiteral("compositionPlan"), plan->toJson());
  if (!r.takeGroup.isEmpty()) body.insert(QStringLiteral("takeGroup"), r.takeGroup);
  return body;
}

QStringList sfxKeyParts(const SfxRequest& r) {
  const std::optional<double> length = sfxLength(r);
  return {QStringLiteral("sfx"), r.text, length ? fixedPoint(*length, 1) : QStringLiteral("auto"),
          boolText(r.loop), fixedPoint(sfxInfluence(r.influence), 2)};
}

QJsonObject sfxBody(const SfxRequest& r) {
  QJsonObject body{{QStringLiteral("text"), r.text},
                   {QStringLiteral("loop"), r.loop},
                   {QStringLiteral("promptInfluence"), sfxInfluence(r.influence)}};
  if (const std::optional<double> length = sfxLength(r))
    body.insert(QStringLiteral("durationSec"), *length);
  return body;
}

QCoro::Task<Result<GeneratedAudio>> generateMusic(MusicRequest r, CancelFlag cancel) {
  const double length = musicLength(r.lengthSec);
  const QString path = soundPath(QStringLiteral("gen-music-"), hash(musicKeyParts(r)));
  co_return co_await FailureText::answer(share(
      path,
      [r, length, path, cancel]() -> QCoro::Task<GeneratedAudio> {
        GeneratedAudio out;
        out.path = path;
        out.name = shortName(r.prompt, QStringLiteral("music"));
        out.kind = Kind::music;
        out.prompt = r.prompt;
        out.lengthSec = length;
        if (co_await exists(path)) {
          out.cached = true;
          if (const std::optional<Sidecar> sidecar = co_await readSidecar(path))
            out.beat = sidecar->beat;
          co_return out;
        }
        const qint64 seconds = static_cast<qint64>(std::trunc(length));
        co_await preflightAway(length);
        cancel.throwIfCancelled();
        progress(QStringLiteral("Composing %1s of music — usually under a minute").arg(seconds));
        const Reply reply =
            co_await jsonCall(QStringLiteral("music"), musicBody(r), cancel, Absorb::yes);
        co_await judgeAudio(reply);
        progress(QStringLiteral("Music arrived"));
        std::exception_ptr writeFailure;
        try {
          co_await writeSound(path, reply.body);
        } catch (...) {
          writeFailure = std::current_exception();
        }
        if (writeFailure) {
          if (!r.takeGroup.isEmpty()) co_await reportFailedTake(r.takeGroup, causeOf(writeFailure));
          std::rethrow_exception(writeFailure);
        }
        out.beat = co_await measureBeat(path);
        Sidecar sidecar;
        sidecar.prompt = effectivePrompt(r.prompt, r.sections);
        sidecar.kind = Kind::music;
        sidecar.lengthSec = length;
        sidecar.createdAt = QDateTime::currentDateTimeUtc();
        sidecar.beat = out.beat;
        sidecar.plan = musicPlan(r);
        co_await writeSidecar(path, sidecar);
        QorAnalytics::capture(
            QStringLiteral("music_generated"),
            {{QStringLiteral("lengthSec"), seconds}, {QStringLiteral("variant"), r.variant}});
        co_return out;
      },
      cancel));
}

QCoro::Task<Result<GeneratedAudio>> generateSFX(SfxRequest r, CancelFlag cancel) {
  const std::optional<double> length = sfxLength(r);
  const QString path = soundPath(QStringLiteral("gen-sfx-"), hash(sfxKeyParts(r)));
  co_return co_await FailureText::answer(share(
      path,
      [r, length, path, cancel]() -> QCoro::Task<GeneratedAudio> {
        GeneratedAudio out;
        out.path = path;
        out.name = shortName(r.text, QStringLiteral("sfx"));
        out.kind = Kind::sfx;
        if (co_await exists(path)) {
          out.cached = true;
          co_return out;
        }
        co_await preflightAway(length.value_or(30.0));
        cancel.throwIfCancelled();
        progress(QStringLiteral("Making the sound: ") + out.name);
        const Reply reply = co_await jsonCall(QStringLiteral("sfx"), sfxBody(r), cancel);
        co_await judgeAudio(reply);
        co_await writeSound(path, reply.body);
        Sidecar sidecar;
        sidecar.prompt = r.text;
        sidecar.kind = Kind::sfx;
        sidecar.lengthSec = length;
        sidecar.createdAt = QDateTime::currentDateTimeUtc();
        co_await writeSidecar(path, sidecar);
        QorAnalytics::capture(QStringLiteral("sfx_generated"));
        co_return out;
      },
      cancel));
}

QCoro::Task<> reportFailedTake(QString group, QString cause) {
  if (group.isEmpty()) co_return;
  try {
    const HostedRoutes::Route route = co_await HostedRoutes::route(HostedRoutes::Service::audio);
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("report_failed")},
                           {QStringLiteral("takeGroup"), group},
                           {QStringLiteral("cause"), cause}};
    co_await request(route.url, route.headers, QStringLiteral("application/json"),
                     QJsonDocument(body).toJson(QJsonDocument::Compact), {});
  } catch (...) {
    // The report is a courtesy: its failure changes nothing.
  }
}

}  // namespace AudioGen
