// The jobs of the video client: the route, the three requests (submit,
// status, download), and the loop that resumes, polls and fetches a job.

#include "Engine/Generation/VideoGen.h"

#include "Engine/Generation/FailureText.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Platform/HostedCall.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/SharedJobs.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <memory>

namespace VideoGen {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSubmitTimeout{60000};
constexpr milliseconds kStatusTimeout{30000};
constexpr milliseconds kDownloadTimeout{120000};    // without a byte
constexpr milliseconds kDownloadDeadline{1800000};  // the whole download: 30 minutes
constexpr qint64 kSmallestVideo = 10001;            // bytes; 10,000 or fewer is no video

Timing& timing() {
  static Timing t;  // main thread only
  return t;
}

milliseconds now() {
  if (timing().now) return timing().now();
  return std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<> wait(milliseconds ms, CancelFlag cancel) {
  if (timing().sleep) {
    QCoro::Task<> waiting = timing().sleep(ms, cancel);
    co_await std::move(waiting);
  } else {
    co_await HostedCall::pause(ms, cancel);
  }
  cancel.throwIfCancelled();
}

struct Reply {
  int status = 0;
  QByteArray body;  // a refusal's: its head only
};

enum class Absorb { no, yes };

QCoro::Task<HostedRoutes::Route> route() {
  try {
    co_return co_await HostedRoutes::route(HostedRoutes::Service::video);
  } catch (const HostedRoutes::SignedOut&) {
    throw QorError::notSignedIn(notConfiguredText());
  }
}

// The call of `body` to the route built now; `file` set: a 2xx body goes to
// that file (through "<file>.part") once `accept` took it.
QCoro::Task<HostedCall::Call> callOf(QJsonObject body, milliseconds timeout, CancelFlag cancel,
                                     Absorb absorb) {
  cancel.throwIfCancelled();
  const HostedRoutes::Route r = co_await route();
  cancel.throwIfCancelled();
  HostedCall::Call call = HostedRoutes::jsonCall(r, body);
  call.transferTimeout = timeout;
  call.deadline = timeout;
  call.cancel = cancel;
  call.service = QStringLiteral("the video service");
  if (absorb == Absorb::no) call.onHead = {};
  co_return call;
}

// Sends `call`: its reply, or HostedCall's failure thrown
// (CancelledError when `cancel` stopped it).
QCoro::Task<Reply> sent(HostedCall::Call call) {
  const CancelFlag cancel = call.cancel;
  Result<HostedCall::Reply> got = co_await HostedCall::send(std::move(call));
  if (cancel.isCancelled()) throw CancelledError{};
  if (!got) throw got.error();
  co_return Reply{got->status, std::move(got->body)};
}

// One POST of `body` to the route built now, a JSON answer. A raised
// `cancel` aborts it.
QCoro::Task<Reply> post(QJsonObject body, milliseconds timeout, CancelFlag cancel, Absorb absorb) {
  HostedCall::Call call = co_await callOf(std::move(body), timeout, cancel, absorb);
  co_return co_await sent(std::move(call));
}

// The answer's object; empty when the body is not one.
QJsonObject answerObject(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object() : QJsonObject{};
}

// What a submission that gave no id says, in the service's words first.
QString submitFailure(const QJsonObject& answer, int status) {
  const auto cleaned = [](const QJsonValue& v) {
    return v.isString() ? HostedCall::cleanText(v.toString()) : QString();
  };
  if (const QString error = cleaned(answer.value(QStringLiteral("error"))); !error.isEmpty())
    return error;
  const QJsonValue detail = answer.value(QStringLiteral("detail"));
  if (detail.isObject()) {
    const QString message = cleaned(detail.toObject().value(QStringLiteral("message")));
    if (!message.isEmpty()) return message;
  }
  if (detail.isArray() && !detail.toArray().isEmpty() && detail.toArray().first().isObject()) {
    const QString msg = cleaned(detail.toArray().first().toObject().value(QStringLiteral("msg")));
    if (!msg.isEmpty()) return msg;
  }
  return QStringLiteral("Video submit failed (%1)").arg(status);
}

// What every job of a call is made from.
struct Job {
  QString quality;  // sent as "quality", polled as "model"
  QString mode;
  QString prompt;
  int durationSec = 0;
  bool audio = false;
  QString aspect;
  std::optional<QByteArray> startFrame;
  std::optional<QByteArray> endFrame;
  QString result;   // the result file
  QString pending;  // its ".request"
};

QCoro::Task<QString> submit(const Job& job, CancelFlag cancel) {
  QJsonObject body{{QStringLiteral("action"), QStringLiteral("submit")},
                   {QStringLiteral("quality"), job.quality},
                   {QStringLiteral("mode"), job.mode},
                   {QStringLiteral("prompt"), job.prompt},
                   {QStringLiteral("durationSec"), job.durationSec},
                   {QStringLiteral("audio"), job.audio},
                   {QStringLiteral("aspect"), job.aspect}};
  if (job.startFrame) body.insert(QStringLiteral("startFrame"), frameDataURL(*job.startFrame));
  if (job.endFrame) body.insert(QStringLiteral("endFrame"), frameDataURL(*job.endFrame));
  const Reply reply = co_await post(body, kSubmitTimeout, cancel, Absorb::yes);
  const SubmitAnswer answer = readSubmitAnswer(reply.status, reply.body);
  if (!answer.requestId.isEmpty()) co_return answer.requestId;
  throw QorError::hostedFailed(answer.failure);
}

using PollResult = PollState;

QCoro::Task<PollResult> poll(const QString& requestId, const QString& model, CancelFlag cancel) {
  const Reply reply = co_await post({{QStringLiteral("action"), QStringLiteral("status")},
                                     {QStringLiteral("requestId"), requestId},
                                     {QStringLiteral("model"), model}},
                                    kStatusTimeout, cancel, Absorb::no);
  const PollAnswer answer = readPollAnswer(reply.body);
  if (answer.state == PollState::failed) throw QorError::hostedFailed(answer.failure);
  co_return answer.state;
}

// The id in the ".request" file, trimmed; empty when missing or blank.
QCoro::Task<QString> readPending(QString path) {
  co_return co_await QtConcurrent::run([path] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
  });
}

// A failure to write is ignored: the job then cannot be resumed, nothing more.
QCoro::Task<> writePending(QString path, QString id) {
  co_await QtConcurrent::run([path, id] { AtomicFile::write(path, id.toUtf8()); });
}

QCoro::Task<bool> isFile(QString path) {
  co_return co_await QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
}

// Why a whole downloaded body is refused: too short, or no movie.
std::optional<QString> refusal(const QString& part, CancelFlag cancel) {
  if (QFileInfo(part).size() < kSmallestVideo) return downloadFailedText();
  MediaProbe::Options options;
  options.cancel = cancel;
  options.decodeFirst = true;
  const MediaResult<MediaInfo> probed = MediaProbe::probe(part, options);
  if (!probed.ok() || !probed.value().hasVideo) return notAVideoText();
  return std::nullopt;
}

// The result streamed to "<result>.part" beside it, probed whole and
// renamed to the result; a body that is no movie is removed and refused.
QCoro::Task<> download(const QString& requestId, const Job& job, CancelFlag cancel) {
  HostedCall::Call call = co_await callOf({{QStringLiteral("action"), QStringLiteral("download")},
                                           {QStringLiteral("requestId"), requestId}},
                                          kDownloadTimeout, cancel, Absorb::no);
  call.kind = HostedCall::Kind::video;
  call.deadline = kDownloadDeadline;
  call.file = job.result;
  call.acceptFile = refusal;
  const Reply reply = co_await sent(std::move(call));
  if (reply.status != 200) throw QorError::hostedFailed(downloadFailedText());
  co_await QtConcurrent::run([pending = job.pending] { QFile::remove(pending); });
}

// The common body of both operations: from the folder, or resumed, or
// submitted; then polled to the deadline and downloaded.
QCoro::Task<bool> run(Job job, CancelFlag cancel) {
  cancel.throwIfCancelled();
  if (co_await isFile(job.result)) co_return true;
  QString id = co_await readPending(job.pending);
  bool resumed = !id.isEmpty();
  if (!resumed) {
    id = co_await submit(job, cancel);
    co_await writePending(job.pending, id);
  }
  const milliseconds deadline = now() + kGiveUpAfter;
  for (;;) {
    cancel.throwIfCancelled();
    if (now() >= deadline) throw QorError::hostedFailed(timedOutText());
    switch (co_await poll(id, job.quality, cancel)) {
      case PollResult::completed:
        co_await download(id, job, cancel);
        co_return false;
      case PollResult::pending:
        break;
      case PollResult::failed:
      case PollResult::unknown:
        if (resumed) {
          // The service forgot the stored job: once, a new one.
          id = co_await submit(job, cancel);
          co_await writePending(job.pending, id);
          resumed = false;
        }
        break;
    }
    co_await wait(kPollEvery, cancel);
  }
}

SharedJobs<bool>& flights() {
  static SharedJobs<bool> inFlight;  // by result file; main thread only
  return inFlight;
}

// run() unless an identical call is running it: then that call's outcome.
// A caller's cancel ends only its own wait; a caller whose shared job was
// cancelled by its owner runs the job itself.
QCoro::Task<bool> shared(Job job, CancelFlag cancel) {
  const SharedJobs<bool>::Outcome outcome = co_await flights().join(
      job.result, [job, cancel] { return run(job, cancel); }, cancel);
  co_return outcome.joined || outcome.value;  // made by the other call: no analytics here
}

}  // namespace

SubmitAnswer readSubmitAnswer(int status, const QByteArray& body) {
  const QJsonObject answer = answerObject(body);
  if (status >= 200 && status <= 299) {
    const QJsonValue requestId = answer.value(QStringLiteral("requestId"));
    const QJsonValue id = answer.value(QStringLiteral("id"));
    const QString found =
        requestId.isString() ? requestId.toString() : (id.isString() ? id.toString() : QString());
    if (!found.isEmpty()) return {found, {}};
  }
  return {{}, submitFailure(answer, status)};
}

PollAnswer readPollAnswer(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return {PollState::pending, {}};
  const QJsonObject answer = doc.object();
  const QJsonValue error = answer.value(QStringLiteral("error"));
  if (error.isString()) {
    const QString text = HostedCall::cleanText(error.toString());
    return {PollState::failed, text.isEmpty() ? QStringLiteral("Video generation failed") : text};
  }
  const QJsonValue state = answer.value(QStringLiteral("status"));
  const QString status = state.isString() ? state.toString() : QStringLiteral("UNKNOWN");
  if (status == u"COMPLETED") return {PollState::completed, {}};
  if (status == u"IN_QUEUE" || status == u"IN_PROGRESS") return {PollState::pending, {}};
  return {PollState::unknown, {}};
}

void setTiming(Timing t) { timing() = std::move(t); }

namespace {

// `made` (whose file is `result`) and its analytics once it was not cached;
// a thrown failure as the call's QorError.
QCoro::Task<Result<GeneratedVideo>> answered(QCoro::Task<bool> made, QString result, int seconds,
                                             std::function<void()> captureMade) {
  try {
    const bool cached = co_await std::move(made);
    if (!cached) captureMade();
    co_return GeneratedVideo{result, seconds, cached};
  } catch (...) {
    co_return FailureText::error(std::current_exception(), QStringLiteral("Unknown error"));
  }
}

}  // namespace

QCoro::Task<Result<GeneratedVideo>> generateVideo(SceneRequest request, CancelFlag cancel) {
  Job job;
  job.quality = QStringLiteral("default");
  job.mode = request.mode;
  job.prompt = request.prompt;
  job.durationSec = request.durationSec;
  job.audio = request.audio;
  job.aspect = request.aspect;
  job.startFrame = request.imageJPEG;
  job.result = resultPath(request);
  job.pending = pendingPath(job.result);
  co_return co_await answered(shared(job, cancel), job.result, request.durationSec, [request] {
    QorAnalytics::capture(QStringLiteral("video_scene_generated"),
                          {{QStringLiteral("mode"), request.mode},
                           {QStringLiteral("seconds"), request.durationSec},
                           {QStringLiteral("audio"), request.audio}});
  });
}

QCoro::Task<Result<GeneratedVideo>> generateTransition(TransitionRequest request,
                                                       CancelFlag cancel) {
  Job job;
  job.quality = request.model;
  job.mode = QStringLiteral("transition");
  job.prompt = request.prompt;
  job.durationSec = transitionSeconds(request.durationSec);
  job.audio = false;
  job.aspect = request.aspect;
  job.startFrame = request.startJPEG;
  job.endFrame = request.endJPEG;
  job.result = resultPath(request);
  job.pending = pendingPath(job.result);
  const int seconds = job.durationSec;
  co_return co_await answered(shared(job, cancel), job.result, seconds, [seconds, request] {
    QorAnalytics::capture(
        QStringLiteral("video_transition_generated"),
        {{QStringLiteral("seconds"), seconds}, {QStringLiteral("variant"), request.variant}});
  });
}

}  // namespace VideoGen
