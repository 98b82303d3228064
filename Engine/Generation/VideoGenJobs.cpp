// The jobs of the video client: the route, the three requests (submit,
// status, download), and the loop that resumes, polls and fetches a job.

#include "Engine/Generation/VideoGen.h"

#include "Engine/Generation/VideoGenFlight.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <memory>

namespace VideoGen {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSubmitTimeout{60000};
constexpr milliseconds kStatusTimeout{30000};
constexpr milliseconds kDownloadTimeout{120000};
constexpr qsizetype kSmallestVideo = 10001;  // bytes; 10,000 or fewer is no video
constexpr milliseconds kCancelLook{20};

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
    co_await sleepFor(ms, cancel);
  }
  cancel.throwIfCancelled();
}

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;  // lives with the process
  return *manager;
}

struct DeleteLater {
  void operator()(QObject* o) const {
    if (o) o->deleteLater();
  }
};

struct Reply {
  std::optional<int> status;  // none without an HTTP reply
  QByteArray body;
  QString transportError;
};

enum class Absorb { no, yes };

QCoro::Task<HostedRoutes::Route> route() {
  try {
    co_return co_await HostedRoutes::route(HostedRoutes::Service::video);
  } catch (const HostedRoutes::SignedOut&) {
    throw VideoError::notConfigured();
  }
}

// One POST of `body` to the route built now. A raised `cancel` aborts it.
QCoro::Task<Reply> post(QJsonObject body, milliseconds timeout, CancelFlag cancel, Absorb absorb) {
  cancel.throwIfCancelled();
  const HostedRoutes::Route r = co_await route();
  cancel.throwIfCancelled();
  QNetworkRequest req(r.url);
  req.setTransferTimeout(int(timeout.count()));
  for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it)
    req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  req.setRawHeader("Content-Type", "application/json");
  std::unique_ptr<QNetworkReply, DeleteLater> reply(
      network().post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
  // One wait for the end; a timer of this thread aborts the reply on cancel.
  QTimer look;
  look.setInterval(kCancelLook);
  QNetworkReply* const raw = reply.get();
  QObject::connect(&look, &QTimer::timeout, raw, [raw, cancel] {
    if (cancel.isCancelled() && !raw->isFinished()) raw->abort();
  });
  look.start();
  co_await raw;
  look.stop();
  if (cancel.isCancelled()) throw CancelledError{};
  Reply out;
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    out.status = status.toInt();
    if (absorb == Absorb::yes) HostedRoutes::absorb(*raw);
  }
  out.transportError = raw->errorString();
  out.body = raw->readAll();
  co_return out;
}

// The answer's object; empty when the body is not one.
QJsonObject answerObject(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object() : QJsonObject{};
}

// What a submission that gave no id says, in the service's words first.
QString submitFailure(const QJsonObject& answer, int status) {
  const QJsonValue error = answer.value(QStringLiteral("error"));
  if (error.isString()) return error.toString();
  const QJsonValue detail = answer.value(QStringLiteral("detail"));
  if (detail.isObject()) {
    const QJsonValue message = detail.toObject().value(QStringLiteral("message"));
    if (message.isString()) return message.toString();
  }
  if (detail.isArray() && !detail.toArray().isEmpty() && detail.toArray().first().isObject()) {
    const QJsonValue msg = detail.toArray().first().toObject().value(QStringLiteral("msg"));
    if (msg.isString()) return msg.toString();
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
  const QJsonObject answer = answerObject(reply.body);
  const int status = reply.status.value_or(0);
  if (status >= 200 && status <= 299) {
    const QJsonValue requestId = answer.value(QStringLiteral("requestId"));
    const QJsonValue id = answer.value(QStringLiteral("id"));
    const QString found =
        requestId.isString() ? requestId.toString() : (id.isString() ? id.toString() : QString());
    if (!found.isEmpty()) co_return found;
  }
  throw VideoError::failed(submitFailure(answer, status));
}

enum class PollResult { completed, pending, unknown };

QCoro::Task<PollResult> poll(const QString& requestId, const QString& model, CancelFlag cancel) {
  const Reply reply = co_await post({{QStringLiteral("action"), QStringLiteral("status")},
                                     {QStringLiteral("requestId"), requestId},
                                     {QStringLiteral("model"), model}},
                                    kStatusTimeout, cancel, Absorb::no);
  if (!reply.status)
    throw VideoError::failed(QStringLiteral("The video service could not be reached: ") +
                             reply.transportError);
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
  if (!doc.isObject()) co_return PollResult::pending;
  const QJsonObject answer = doc.object();
  const QJsonValue error = answer.value(QStringLiteral("error"));
  if (error.isString()) throw VideoError::failed(error.toString());
  const QJsonValue state = answer.value(QStringLiteral("status"));
  const QString status = state.isString() ? state.toString() : QStringLiteral("UNKNOWN");
  if (status == u"COMPLETED") co_return PollResult::completed;
  if (status == u"IN_QUEUE" || status == u"IN_PROGRESS") co_return PollResult::pending;
  co_return PollResult::unknown;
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

// Writes the body under a temporary name, probes it, and renames it to the
// result; a body that is no movie is removed and refused.
QCoro::Task<> keep(QByteArray bytes, QString result, CancelFlag cancel) {
  const QString part = result + QStringLiteral(".part");
  struct Outcome {
    std::optional<QString> failure;
  };
  const Outcome done = co_await QtConcurrent::run([bytes, part, result, cancel]() -> Outcome {
    const AtomicFile::Result written = AtomicFile::write(part, bytes);
    if (!written.ok()) return {written.errorText};
    MediaProbe::Options options;
    options.cancel = cancel;
    options.decodeFirst = true;
    const MediaResult<MediaInfo> probed = MediaProbe::probe(part, options);
    if (!probed.ok() || !probed.value().hasVideo) {
      QFile::remove(part);
      return {notAVideoText()};
    }
    QString error;
    if (!FileSystem::renameReplacing(part, result, &error)) {
      QFile::remove(part);
      return {error};
    }
    return {};
  });
  cancel.throwIfCancelled();
  if (done.failure) throw VideoError::failed(*done.failure);
}

QCoro::Task<> download(const QString& requestId, const Job& job, CancelFlag cancel) {
  const Reply reply = co_await post({{QStringLiteral("action"), QStringLiteral("download")},
                                     {QStringLiteral("requestId"), requestId}},
                                    kDownloadTimeout, cancel, Absorb::no);
  if (reply.status != 200 || reply.body.size() < kSmallestVideo)
    throw VideoError::failed(downloadFailedText());
  co_await keep(reply.body, job.result, cancel);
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
    if (now() >= deadline) throw VideoError::timedOut();
    switch (co_await poll(id, job.quality, cancel)) {
      case PollResult::completed:
        co_await download(id, job, cancel);
        co_return false;
      case PollResult::pending:
        break;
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

QHash<QString, std::shared_ptr<Flight>>& flights() {
  static QHash<QString, std::shared_ptr<Flight>> inFlight;  // by result file; main thread only
  return inFlight;
}

// run() unless an identical call is running it: then that call's outcome.
// A caller's cancel ends only its own wait; a caller whose shared job was
// cancelled by its owner runs the job itself.
QCoro::Task<bool> shared(Job job, CancelFlag cancel) {
  for (;;) {
    cancel.throwIfCancelled();
    if (const std::shared_ptr<Flight> flight = flights().value(job.result)) {
      while (!flight->done) {
        co_await qCoro(flight.get(), &Flight::finished, kCancelLook);
        cancel.throwIfCancelled();
      }
      if (flight->ownerCancelled) continue;
      if (flight->error) std::rethrow_exception(flight->error);
      co_return true;  // made by the other call: no analytics here
    }
    const auto flight = std::make_shared<Flight>();
    flights().insert(job.result, flight);
    const auto finish = [&] {
      if (flights().value(job.result) == flight) flights().remove(job.result);
      flight->finish();
    };
    try {
      flight->cached = co_await run(job, cancel);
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
    co_return flight->cached;
  }
}

}  // namespace

void setTiming(Timing t) { timing() = std::move(t); }

QCoro::Task<GeneratedVideo> generateVideo(SceneRequest request, CancelFlag cancel) {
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
  const bool cached = co_await shared(job, cancel);
  if (!cached)
    QorAnalytics::capture(QStringLiteral("video_scene_generated"),
                          {{QStringLiteral("mode"), request.mode},
                           {QStringLiteral("seconds"), request.durationSec},
                           {QStringLiteral("audio"), request.audio}});
  co_return GeneratedVideo{job.result, request.durationSec, cached};
}

QCoro::Task<GeneratedVideo> generateTransition(TransitionRequest request, CancelFlag cancel) {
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
  const bool cached = co_await shared(job, cancel);
  if (!cached)
    QorAnalytics::capture(QStringLiteral("video_transition_generated"),
                          {{QStringLiteral("seconds"), job.durationSec},
                           {QStringLiteral("variant"), request.variant}});
  co_return GeneratedVideo{job.result, job.durationSec, cached};
}

}  // namespace VideoGen
