#pragma once
// The chat composer's speech input. Records the microphone into chunk files
// cut at pauses (at least 6 s of sound, then 0.35 s of RMS below 0.012) or
// at 14 s, sends them one after another to the hosted speech-to-text route
// and appends each transcript to the text the composer shows, in speaking
// order. Publishes whether it listens, a 0…1 meter level, a transient hint
// and whether a chunk is at the service.
//
//  - start(draft) clears the hint and opens the microphone; the trimmed
//    draft is the seed that transcripts are appended to, one space apart.
//  - Every start and every sent prompt (promptSent) moves the session
//    number on; a transcript whose chunk was cut under another number is
//    dropped.
//  - Chunk files live in the private temporary folder (0700, files 0600)
//    and are deleted once transcribed or given up, when a stop leaves less
//    than 0.4 s of sound, and at the first controller of a process for any
//    left behind. A failed request is sent once more before the chunk's
//    words are given up with the hint "dictation couldn't reach the
//    transcriber".
//  - Linux has no per-application microphone permission: opening the
//    device either works or shows "couldn't open the microphone"; no input
//    device shows "no microphone found".
//
// Main thread only; the microphone's audio thread is behind MicrophoneFeed.

#include "Platform/Audio/MicrophoneFeed.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

class DictationController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
  Q_PROPERTY(double level READ level NOTIFY levelChanged)
  Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)

 public:
  static constexpr double kSoftFlushSeconds = 6.0;
  static constexpr double kHardFlushSeconds = 14.0;
  static constexpr float kSilenceFloor = 0.012f;
  static constexpr double kSilenceHold = 0.35;
  static constexpr double kMinimumChunkSeconds = 0.4;
  static constexpr double kLevelDecay = 0.82;
  static constexpr int kHintMs = 4500;

  explicit DictationController(QObject* parent = nullptr);
  ~DictationController() override;

  bool isListening() const { return isListening_; }
  double level() const { return level_; }
  const std::optional<QString>& hint() const { return hint_; }
  bool isTranscribing() const { return isTranscribing_; }
  int session() const { return session_; }
  const QString& committed() const { return committed_; }
  // Listening, or chunks cut and not yet transcribed or given up.
  bool hasPendingWork() const { return isListening_ || opening_ || !jobs_.isEmpty(); }

  // Receives the whole text so far after each transcribed chunk.
  std::function<void(const QString&)> onText;

  void start(const QString& draft);
  // Stops listening and sends the last chunk when it holds 0.4 s of sound.
  void stop();
  // A prompt went out: results still under way are dropped, nothing is
  // committed.
  void promptSent();
  // Runs `done` once nothing is pending (at once, queued, when nothing is).
  void whenFinished(QObject* context, std::function<void()> done);

  // Tests and benchmarks: record from pushed buffers instead of the device.
  void useSyntheticInput(MicrophoneFeed::Format format) { synthetic_ = format; }
  MicrophoneFeed& feed() { return feed_; }
  // Tests: the folder of chunk files (default: the private temporary folder)
  // and the pause before the second send of a failed chunk.
  void setChunkFolder(const QString& folder) { folder_ = folder; }
  QString chunkFolder() const;
  void setRetryPauseMs(int ms) { retryPauseMs_ = ms; }
  const QTimer& hintTimer() const { return hintTimer_; }

 signals:
  void isListeningChanged(bool listening);
  void levelChanged(double level);
  void hintChanged();
  void isTranscribingChanged(bool transcribing);
  // Nothing is pending any more (see hasPendingWork).
  void finished();

 private:
  struct Job {
    int ticket = 0;
    int session = 0;
    bool send = true;
    bool closed = false;
    QString path;
  };

  void onOpened(MicrophoneFeed::Opening result);
  void onBuffer(const MicrophoneBuffer& buffer);
  void onChunkClosed(int ticket, const QString& path);
  void flushChunk(bool send);
  void pump();
  QCoro::Task<> transcribe(std::shared_ptr<Job> job);
  void finishJob(const std::shared_ptr<Job>& job);
  void show(const QString& hint);
  void setListening(bool listening);
  void setLevel(double level);
  void setTranscribing(bool transcribing);
  void checkFinished();

  MicrophoneFeed feed_;
  std::optional<MicrophoneFeed::Format> synthetic_;
  QString folder_;
  bool isListening_ = false;
  bool opening_ = false;
  double level_ = 0;
  std::optional<QString> hint_;
  bool isTranscribing_ = false;
  QTimer hintTimer_;
  QVariantAnimation fall_;
  double chunkSeconds_ = 0;
  double silentRun_ = 0;
  QString committed_;
  int session_ = 0;
  int nextTicket_ = 0;
  QList<std::shared_ptr<Job>> jobs_;  // in the order they were cut
  bool requesting_ = false;
  int retryPauseMs_ = 500;
};

// The dictation key's press, hold and release ("down", "hold", "up" of
// "qor.dictationKey"): a tap toggles listening; a press held more than
// 0.35 s records only while the key is down.
struct DictationKey {
  enum class Action { none, toggle, stop };
  static constexpr qint64 kHoldMs = 350;

  std::optional<qint64> downAt;  // milliseconds of the caller's monotonic clock
  bool held = false;

  // What the word asks for at `nowMs`; unknown words do nothing. A "hold"
  // counts only strictly more than 350 ms after the "down".
  Action react(const QString& word, qint64 nowMs, bool listening);
};
