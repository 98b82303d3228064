#include "UI/Chat/DictationController.h"

#include "Engine/Speech/SpeechRequests.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"

#include <QCoroTimer>
#include <QFile>

#include <algorithm>
#include <chrono>

namespace {

const QString kLog = QStringLiteral("dictation");

}  // namespace

DictationController::DictationController(QObject* parent) : QObject(parent) {
  static bool swept = false;
  if (!swept) {
    swept = true;
    const QStringList left = MicrophoneFeed::sweep(AppPaths::privateTemporaryFolder());
    if (!left.isEmpty())
      Log::line(kLog, QStringLiteral("removed %1 chunk files left behind").arg(left.size()));
  }
  hintTimer_.setSingleShot(true);
  connect(&hintTimer_, &QTimer::timeout, this, [this] {
    hint_.reset();
    emit hintChanged();
  });
  fall_.setDuration(250);
  fall_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fall_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { setLevel(v.toDouble()); });
  connect(&feed_, &MicrophoneFeed::opened, this, &DictationController::onOpened);
  connect(&feed_, &MicrophoneFeed::captured, this, &DictationController::onBuffer);
  connect(&feed_, &MicrophoneFeed::chunkClosed, this, &DictationController::onChunkClosed);
}

DictationController::~DictationController() {
  // Chunks handed back and not yet sent go with the controller; one at the
  // service is deleted by its request when it returns.
  for (const auto& job : jobs_)
    if (job->closed && !(requesting_ && job == jobs_.first()) && !job->path.isEmpty())
      QFile::remove(job->path);
}

QString DictationController::chunkFolder() const {
  return folder_.isEmpty() ? AppPaths::privateTemporaryFolder() : folder_;
}

void DictationController::start(const QString& draft) {
  hintTimer_.stop();
  if (hint_) {
    hint_.reset();
    emit hintChanged();
  }
  if (isListening_ || opening_) return;
  const QString folder = chunkFolder();
  if (folder.isEmpty()) return show(QStringLiteral("couldn't start recording"));
  ++session_;
  committed_ = draft.trimmed();
  chunkSeconds_ = 0;
  silentRun_ = 0;
  opening_ = true;
  if (synthetic_)
    feed_.openSynthetic(folder, *synthetic_);
  else
    feed_.open(folder);
}

void DictationController::onOpened(MicrophoneFeed::Opening result) {
  opening_ = false;
  switch (result) {
    case MicrophoneFeed::Opening::ok:
      fall_.stop();
      setListening(true);
      return;
    case MicrophoneFeed::Opening::noDevice:
      show(QStringLiteral("no microphone found"));
      break;
    case MicrophoneFeed::Opening::fileFailed:
      show(QStringLiteral("couldn't start recording"));
      break;
    case MicrophoneFeed::Opening::deviceFailed:
      show(QStringLiteral("couldn't open the microphone"));
      break;
  }
  checkFinished();
}

void DictationController::onBuffer(const MicrophoneBuffer& b) {
  if (!isListening_) return;
  setLevel(std::max(double(b.level), level_ * kLevelDecay));
  chunkSeconds_ += b.seconds;
  silentRun_ = b.rms < kSilenceFloor ? silentRun_ + b.seconds : 0;
  if (chunkSeconds_ >= kHardFlushSeconds ||
      (silentRun_ >= kSilenceHold && chunkSeconds_ >= kSoftFlushSeconds)) {
    flushChunk(true);
    feed_.cut(jobs_.last()->ticket);
  }
}

void DictationController::flushChunk(bool send) {
  auto job = std::make_shared<Job>();
  job->ticket = ++nextTicket_;
  job->session = session_;
  job->send = send;
  jobs_.append(job);
  chunkSeconds_ = 0;
  silentRun_ = 0;
}

void DictationController::stop() {
  if (!isListening_) return;
  flushChunk(chunkSeconds_ >= kMinimumChunkSeconds);
  feed_.close(jobs_.last()->ticket);
  setListening(false);
  fall_.stop();
  fall_.setStartValue(level_);
  fall_.setEndValue(0.0);
  fall_.start();
}

void DictationController::promptSent() {
  ++session_;
  committed_.clear();
  setTranscribing(false);
}

void DictationController::onChunkClosed(int ticket, const QString& path) {
  for (const auto& job : jobs_) {
    if (job->ticket != ticket) continue;
    job->closed = true;
    job->path = path;
    break;
  }
  pump();
}

void DictationController::pump() {
  while (!requesting_ && !jobs_.isEmpty()) {
    const std::shared_ptr<Job> job = jobs_.first();
    if (!job->closed) return;  // its file is still on the audio thread
    if (!job->send || job->path.isEmpty()) {
      finishJob(job);
      continue;
    }
    requesting_ = true;
    setTranscribing(true);
    transcribe(job);
    return;
  }
  checkFinished();
}

QCoro::Task<> DictationController::transcribe(std::shared_ptr<Job> job) {
  QPointer<DictationController> self(this);
  std::optional<QString> text;
  for (int attempt = 0; attempt < 2 && !text; ++attempt) {
    if (attempt > 0) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(self ? self->retryPauseMs_ : 0));
      if (!self) break;
    }
    try {
      const Transcript t = co_await SpeechRequests::requestScribe(job->path);
      text = t.text;
    } catch (const std::exception& e) {
      Log::line(kLog,
                QStringLiteral("a chunk was not transcribed: ") + QString::fromUtf8(e.what()));
    }
    if (!self) break;
  }
  if (!self) {
    QFile::remove(job->path);
    co_return;
  }
  if (!text) {
    show(QStringLiteral("dictation couldn't reach the transcriber"));
  } else {
    const QString words = text->trimmed();
    if (!words.isEmpty() && session_ == job->session) {
      committed_ = committed_.isEmpty() ? words : committed_ + QLatin1Char(' ') + words;
      if (onText) onText(committed_);
    }
  }
  requesting_ = false;
  setTranscribing(false);
  finishJob(job);
  pump();
}

void DictationController::finishJob(const std::shared_ptr<Job>& job) {
  if (!job->path.isEmpty()) QFile::remove(job->path);  // a failed removal is ignored
  jobs_.removeOne(job);
}

void DictationController::whenFinished(QObject* context, std::function<void()> done) {
  if (!hasPendingWork()) {
    QTimer::singleShot(0, context, std::move(done));
    return;
  }
  connect(this, &DictationController::finished, context, std::move(done), Qt::SingleShotConnection);
}

void DictationController::checkFinished() {
  if (!hasPendingWork()) emit finished();
}

void DictationController::show(const QString& hint) {
  hintTimer_.start(kHintMs);  // a hint shown meanwhile is replaced and its time restarts
  hint_ = hint;
  emit hintChanged();
}

void DictationController::setListening(bool listening) {
  if (isListening_ == listening) return;
  isListening_ = listening;
  emit isListeningChanged(listening);
}

void DictationController::setLevel(double level) {
  if (level_ == level) return;
  level_ = level;
  emit levelChanged(level);
}

void DictationController::setTranscribing(bool transcribing) {
  if (isTranscribing_ == transcribing) return;
  isTranscribing_ = transcribing;
  emit isTranscribingChanged(transcribing);
}

DictationKey::Action DictationKey::react(const QString& word, qint64 nowMs, bool listening) {
  if (word == QStringLiteral("down")) {
    downAt = nowMs;
    held = false;
    return Action::toggle;
  }
  if (word == QStringLiteral("hold")) {
    if (downAt && nowMs - *downAt > kHoldMs) held = true;
    return Action::none;
  }
  if (word == QStringLiteral("up")) {
    const bool stop = held && listening;
    downAt.reset();
    held = false;
    return stop ? Action::stop : Action::none;
  }
  return Action::none;
}
