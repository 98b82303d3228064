#include "Engine/Generation/AudioGen.h"

#include "Engine/Generation/FailureText.h"

#include "Platform/Telemetry/QorAnalytics.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace AudioGen {

namespace {

struct Identity {
  bool readable = false;
  qint64 size = 0;
  qint64 modified = 0;  // whole seconds since 1970
};

struct FileBytes {
  QByteArray bytes;
  QString error;  // empty when read
};

QCoro::Task<Identity> identityOf(QString path) {
  co_return co_await QtConcurrent::run([path] {
    const QFileInfo info(path);
    Identity id;
    if (!info.exists()) return id;
    id.readable = true;
    id.size = info.size();
    id.modified = info.lastModified().toSecsSinceEpoch();
    return id;
  });
}

QCoro::Task<QByteArray> readWhole(QString path) {
  const FileBytes read = co_await QtConcurrent::run([path] {
    FileBytes out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      out.error = f.errorString();
      return out;
    }
    out.bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
      out.error = f.errorString();
      out.bytes.clear();
    }
    return out;
  });
  if (!read.error.isEmpty())
    throw QorError::generationFailed(QStringLiteral("The audio could not be read: ") + read.error);
  co_return read.bytes;
}

QCoro::Task<> ensureRoom(qint64 bytes) {
  const std::optional<DiskGuard::Failure> failure =
      co_await QtConcurrent::run([bytes]() -> std::optional<DiskGuard::Failure> {
        try {
          preflightRoom(bytes);
          return std::nullopt;
        } catch (const DiskGuard::Failure& f) {
          return f;
        }
      });
  if (failure) throw *failure;
}

struct Upload {
  QString action;
  QString prefix;
  QString tooLarge;
  QString event;
  Fields fields;
  QStringList extraKeyParts;
};

QCoro::Task<QString> uploadForSound(QString path, Upload upload, CancelFlag cancel) {
  const Identity id = co_await identityOf(path);
  QStringList parts{upload.action, path, QString::number(id.size), QString::number(id.modified)};
  parts += upload.extraKeyParts;
  const QString result = soundPath(upload.prefix, hash(parts));
  const GeneratedAudio made = co_await share(
      result,
      [path, upload, result, id, cancel]() -> QCoro::Task<GeneratedAudio> {
        GeneratedAudio out;
        out.path = result;
        if (co_await exists(result)) {
          out.cached = true;
          co_return out;
        }
        // A file that is not there is named by its read error, not the size.
        if (!id.readable) co_await readWhole(path);
        if (id.size < 1 || id.size >= kLargestUpload)
          throw QorError::generationFailed(upload.tooLarge);
        co_await ensureRoom(id.size);
        cancel.throwIfCancelled();
        const Reply reply = co_await multipartFileCall(upload.action, upload.fields, path, cancel);
        co_await judgeAudio(reply);
        co_await writeSound(result, reply.body);
        QorAnalytics::capture(upload.event);
        co_return out;
      },
      cancel);
  co_return made.path;
}

// The voice id of a clone request, its failures thrown.
QCoro::Task<QString> askClone(QString name, QString samplePath,
                              std::optional<QString> existingVoiceId, CancelFlag cancel) {
  const QByteArray bytes = co_await readWhole(samplePath);
  Fields fields{{QStringLiteral("name"), name}};
  if (existingVoiceId) fields.append({QStringLiteral("voiceId"), *existingVoiceId});
  const Reply reply = co_await multipartCall(QStringLiteral("clone_voice"), fields,
                                             QFileInfo(samplePath).fileName(), bytes, cancel);
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  if (reply.status == 200 && doc.isObject()) {
    const QJsonObject o = doc.object();
    QJsonValue id = o.value(QStringLiteral("voiceId"));
    if (!id.isString()) id = o.value(QStringLiteral("voice_id"));
    if (id.isString()) {
      QorAnalytics::capture(QStringLiteral("voice_cloned"));
      co_return id.toString();
    }
    if (existingVoiceId) {
      QorAnalytics::capture(QStringLiteral("voice_improved"));
      co_return *existingVoiceId;
    }
    throw QorError::generationFailed(QStringLiteral("Voice clone returned no voice id"));
  }
  if (doc.isObject()) {
    for (const QString& key : {QStringLiteral("error"), QStringLiteral("detail")}) {
      const QJsonValue text = doc.object().value(key);
      if (text.isString()) throw QorError::generationFailed(text.toString());
    }
  }
  throw QorError::generationFailed(QStringLiteral("Voice clone failed (%1)").arg(reply.status));
}

}  // namespace

QCoro::Task<Result<QString>> isolate(QString path, CancelFlag cancel) {
  Upload u;
  u.action = QStringLiteral("isolate");
  u.prefix = QStringLiteral("iso-");
  u.tooLarge = QStringLiteral("Audio file too large to clean (50MB max) — trim it first");
  u.event = QStringLiteral("audio_isolated");
  co_return co_await FailureText::answer(uploadForSound(path, u, cancel));
}

QCoro::Task<Result<QString>> restudio(QString path, QString voiceId, CancelFlag cancel) {
  Upload u;
  u.action = QStringLiteral("restudio");
  u.prefix = QStringLiteral("studio-");
  u.tooLarge = QStringLiteral("Audio too large to re-render (50MB max) — trim it first");
  u.event = QStringLiteral("voice_restudio");
  u.fields = {{QStringLiteral("voiceId"), voiceId},
              {QStringLiteral("model_id"), QStringLiteral("eleven_multilingual_sts_v2")},
              {QStringLiteral("remove_background_noise"), QStringLiteral("true")}};
  u.extraKeyParts = {voiceId};
  co_return co_await FailureText::answer(uploadForSound(path, u, cancel));
}

QCoro::Task<Result<QString>> cloneVoice(QString name, QString samplePath,
                                        std::optional<QString> existingVoiceId, CancelFlag cancel) {
  co_return co_await FailureText::answer(
      askClone(std::move(name), std::move(samplePath), std::move(existingVoiceId), cancel));
}

}  // namespace AudioGen
