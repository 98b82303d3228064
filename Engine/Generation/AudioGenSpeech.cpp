#include "Engine/Generation/AudioGen.h"

#include "Engine/Generation/FailureText.h"

#include "Engine/Sound/Decimals.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace AudioGen {

namespace {

std::optional<double> twoDecimals(const std::optional<double>& v) {
  if (!v) return std::nullopt;
  return Decimals::round(*v, 2);
}

QString setting(const std::optional<double>& v) {
  return v ? fixedPoint(*twoDecimals(v), 2) : QStringLiteral("-");
}

QString context(const std::optional<QString>& text) {
  return text ? hash({*text}) : QStringLiteral("0");
}

}  // namespace

QStringList speechKeyParts(const QString& text, const QString& voiceId, const SpeechOptions& o) {
  return {QStringLiteral("tts"),
          text,
          voiceId,
          o.model,
          setting(o.speed),
          setting(o.stability),
          setting(o.style),
          context(o.previousText),
          context(o.nextText),
          o.seed ? QString::number(*o.seed) : QStringLiteral("-"),
          QString::number(o.variant)};
}

QJsonObject speechBody(const QString& text, const QString& voiceId, const SpeechOptions& o) {
  QJsonObject body{{QStringLiteral("text"), text},
                   {QStringLiteral("voiceId"), voiceId},
                   {QStringLiteral("model"), o.model}};
  if (o.speed) body.insert(QStringLiteral("speed"), *twoDecimals(o.speed));
  if (o.stability) body.insert(QStringLiteral("stability"), *twoDecimals(o.stability));
  if (o.style) body.insert(QStringLiteral("style"), *twoDecimals(o.style));
  if (o.previousText) body.insert(QStringLiteral("previousText"), *o.previousText);
  if (o.nextText) body.insert(QStringLiteral("nextText"), *o.nextText);
  if (o.seed) body.insert(QStringLiteral("seed"), *o.seed);
  return body;
}

QCoro::Task<Result<GeneratedAudio>> speak(QString text, QString voiceId, SpeechOptions o,
                                          CancelFlag cancel) {
  const QString path = soundPath(QStringLiteral("gen-vo-"), hash(speechKeyParts(text, voiceId, o)));
  co_return co_await FailureText::answer(share(
      path,
      [text, voiceId, o, path, cancel]() -> QCoro::Task<GeneratedAudio> {
        GeneratedAudio out;
        out.path = path;
        out.name = shortName(text, QStringLiteral("vo"));
        out.kind = Kind::voiceover;
        out.prompt = text;
        if (co_await exists(path)) {
          out.cached = true;
          co_return out;
        }
        const std::optional<DiskGuard::Failure> full =
            co_await QtConcurrent::run([]() -> std::optional<DiskGuard::Failure> {
              try {
                preflight(60);
                return std::nullopt;
              } catch (const DiskGuard::Failure& f) {
                return f;
              }
            });
        if (full) throw *full;
        cancel.throwIfCancelled();
        const Reply reply =
            co_await jsonCall(QStringLiteral("tts"), speechBody(text, voiceId, o), cancel);
        co_await judgeAudio(reply);
        co_await writeSound(path, reply.body);
        Sidecar sidecar;
        sidecar.prompt = text;
        sidecar.kind = Kind::voiceover;
        sidecar.createdAt = QDateTime::currentDateTimeUtc();
        const QString sidecarFile = sidecarPath(path);
        const QByteArray encoded = encodeSidecar(sidecar);
        co_await QtConcurrent::run([sidecarFile, encoded] {
          QFile f(sidecarFile);
          if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(encoded);
        });
        QorAnalytics::capture(QStringLiteral("voiceover_generated"),
                              {{QStringLiteral("variant"), o.variant}});
        co_return out;
      },
      cancel));
}

}  // namespace AudioGen
