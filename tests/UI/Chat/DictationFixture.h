#pragma once
// Dictation over synthetic microphone buffers: a controller recording from
// pushed buffers into a temporary folder, the speech route pointed at the
// loopback stand-in, and speech made of tone or silence buffer by buffer.

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Platform/Audio/MicrophoneFeed.h"
#include "UI/Chat/DictationController.h"

#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace Dictation {

inline const QString kScribePath = QStringLiteral("/functions/v1/qor-scribe");
constexpr int kRate = 16000;
constexpr double kBufferSeconds = double(MicrophoneFeed::kFramesPerBuffer) / kRate;  // 0.064

// The speech routes on the stand-in while it lives.
struct Routes {
  StandInBackend backend;
  Routes() {
    SpeechRequests::setRetryPause(std::chrono::milliseconds(10));
    HostedRoutes::install({[this](HostedRoutes::Service) -> QCoro::Task<HostedRoutes::Route> {
                             HostedRoutes::Route r;
                             r.url = backend.url().resolved(QUrl(kScribePath));
                             r.headers = {{"Authorization", "Bearer token-1"}};
                             co_return r;
                           },
                           {}});
  }
  ~Routes() {
    HostedRoutes::install({});
    SpeechRequests::setRetryPause(std::chrono::milliseconds(1000));
  }
  static StandInBackend::Reply words(const QString& text) {
    return StandInBackend::Reply::json(200, QJsonObject{{"text", text}});
  }
  // No reply at all: the connection closes before the status line.
  static StandInBackend::Reply cut() { return StandInBackend::Reply::text(200, "").thenCut(); }
  int scribeCount() const { return int(backend.requests(kScribePath).size()); }
};

// A controller on synthetic input, recording into `folder`.
inline void useSynthetic(DictationController& d, const QString& folder) {
  d.useSyntheticInput({kRate, 1});
  d.setChunkFolder(folder);
  d.setRetryPauseMs(10);
}

// Starts listening and waits until it does.
inline bool startListening(DictationController& d, const QString& draft = {}) {
  d.start(draft);
  return TestSupport::waitUntil([&] { return d.isListening(); });
}

// One buffer of a square wave of exactly RMS `rms` (0: silence).
inline QVector<float> buffer(float rms) {
  QVector<float> b(MicrophoneFeed::kFramesPerBuffer);
  for (int i = 0; i < b.size(); ++i) b[i] = (i / 18) % 2 ? rms : -rms;
  return b;
}

// Pushes `seconds` of buffers of `rms`, each handled by the controller
// before the next goes (so a cut lands between the same two buffers as it
// would with a live device). Whole buffers, rounded up.
inline void speak(DictationController& d, double seconds, float rms = 0.2f) {
  const int count = int(std::ceil(seconds / kBufferSeconds - 1e-9));
  QSignalSpy seen(&d.feed(), &MicrophoneFeed::captured);
  for (int i = 0; i < count; ++i) {
    d.feed().push(buffer(rms));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen.count() == i + 1; }));
  }
}

// Stops and waits until every chunk is transcribed or given up.
inline bool stopAndFinish(DictationController& d) {
  d.stop();
  return TestSupport::waitUntil([&] { return !d.hasPendingWork(); }, 60000);
}

inline QStringList chunkFiles(const QString& folder) {
  return QDir(folder).entryList({MicrophoneFeed::kChunkPrefix + "*"}, QDir::Files);
}

}  // namespace Dictation
