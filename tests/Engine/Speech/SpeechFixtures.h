#pragma once
// Shared by the speech tests: awaiting tasks that may throw, the speech
// routes pointed at the loopback stand-in, and small generated media.

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/TranscriptionError.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <exception>
#include <optional>
#include <stdexcept>

namespace SpeechFixtures {

// The value of `task`, or the exception it ended with, after running the
// event loop until it ends.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;

  // The error as a TranscriptionError; nullopt for a value or another type.
  std::optional<TranscriptionError> transcriptionError() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const TranscriptionError& e) {
      return e;
    } catch (...) {
      return std::nullopt;
    }
  }
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, Outcome<T>* out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

template <class T>
Outcome<T> outcome(QCoro::Task<T> task, int timeoutMs = 60000) {
  Outcome<T> out;
  auto running = runInto(std::move(task), &out);
  TestSupport::waitUntil([&] { return out.done; }, timeoutMs);
  return out;
}

inline const QString kScribePath = QStringLiteral("/functions/v1/qor-scribe");
inline const QString kWhisperPath = QStringLiteral("/functions/v1/qor-whisper");

// The stand-in answering the two speech routes, with a bearer token and the
// anonymous key as the account's routes carry them.
struct StandInRoutes {
  StandInBackend backend;

  StandInRoutes() {
    HostedRoutes::install(
        {[this](HostedRoutes::Service s) -> QCoro::Task<HostedRoutes::Route> {
           HostedRoutes::Route r;
           r.url = backend.url().resolved(
               QUrl(s == HostedRoutes::Service::scribe ? kScribePath : kWhisperPath));
           r.headers = {{"Authorization", "Bearer token-1"}, {"apikey", StandInBackend::anonKey()}};
           co_return r;
         },
         {}});
  }
  ~StandInRoutes() {
    HostedRoutes::install({});
    SpeechRequests::setRetryPause(std::chrono::milliseconds(1000));
  }
};

// A scribe reply with one word token per (text, start, end, speaker).
struct Said {
  QString text;
  double start;
  double end;
  QString speaker;
};
inline QJsonObject scribeReply(const QList<Said>& words) {
  QJsonArray list;
  QStringList texts;
  for (const Said& w : words) {
    QJsonObject o{{"text", w.text}, {"start", w.start}, {"end", w.end}, {"type", "word"}};
    if (!w.speaker.isEmpty()) o.insert("speaker_id", w.speaker);
    list.append(o);
    texts.append(w.text);
  }
  return QJsonObject{{"text", texts.join(' ')}, {"language_code", "en"}, {"words", list}};
}

// A generated media file in `dir`: `seconds` of tone on `audioTracks`
// audio streams (0: picture only), short and small.
inline QString makeMedia(const QDir& dir, const QString& name, double seconds, int audioTracks,
                         bool picture = false) {
  const QString path = dir.filePath(name);
  QStringList args;
  const QString d = QString::number(seconds);
  if (picture)
    args << "-f"
         << "lavfi"
         << "-i"
         << "color=c=gray:s=64x36:r=5:d=" + d;
  for (int i = 0; i < audioTracks; ++i)
    args << "-f"
         << "lavfi"
         << "-i"
         << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                .arg(300 + 200 * i)
                .arg(d);
  int input = 0;
  if (picture) args << "-map" << QString::number(input++);
  for (int i = 0; i < audioTracks; ++i) args << "-map" << QString::number(input++);
  if (picture)
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast";
  if (audioTracks > 0)
    args << "-c:a"
         << "aac"
         << "-b:a"
         << "64k"
         << "-ac"
         << "2";
  args << path;
  if (!TestSupport::runFfmpeg(args)) throw std::runtime_error("ffmpeg could not make the media");
  return path;
}

}  // namespace SpeechFixtures
