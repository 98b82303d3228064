#include "Engine/Subject/SubjectTracker.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Subject/MatteStore.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/HostedCall.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/NotificationHub.h"
#include "Platform/PublicHost.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <variant>

namespace SubjectTracker {

namespace {

using std::chrono::milliseconds;

constexpr int kRouteTimeoutMs = 120'000;  // without a byte
constexpr int kUploadTimeoutMs = 300'000;
constexpr milliseconds kRouteDeadline{180'000};  // one route call in all
constexpr milliseconds kUploadDeadline{900'000};
constexpr milliseconds kCancelLook{20};  // how often an open request or a waiter looks at its stop

// ---- Process-wide state (main thread, but guarded: tests read it) ---------

struct Shared {
  QMutex mutex;
  Options options;
  Fake fake;
  // Per series id: the ticks of tracked ranges the footage has no frame
  // for, so coverage counts only ticks a matte can exist for.
  QHash<QString, QSet<qint64>> frameless;
};

Shared& shared() {
  static Shared* s = new Shared;  // lives with the process
  return *s;
}

Options options() {
  QMutexLocker lock(&shared().mutex);
  return shared().options;
}

SubjectMaskCache& cacheOf(const Options& o) {
  return o.cache ? *o.cache : SubjectMaskCache::shared();
}

milliseconds now(const Options& o) {
  if (o.now) return o.now();
  return std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<> pause(const Options& o, milliseconds ms, CancelFlag cancel) {
  cancel.throwIfCancelled();
  if (o.sleep) {
    co_await o.sleep(ms, cancel);
  } else {
    co_await HostedCall::pause(ms, cancel);
  }
  cancel.throwIfCancelled();
}

void progress(const Options& o, const QString& line) {
  if (o.progress)
    o.progress(line);
  else
    NotificationHub::shared().post(QStringLiteral("qor.agentProgress"), line);
}

// The tracker's own threads: proxies and mattes, never Qt's global pool.
// A job holds its run's flag, which the pool's stop raises.
WorkerPool& workers() {
  static WorkerPool& pool =
      Workers::named(QStringLiteral("qor.subjecttrack"), 2, QThread::InheritPriority);
  return pool;
}

// ---- Coverage ---------------------------------------------------------------

// The ticks of a series the footage has no frame for, as tracked runs
// found them: kept beside the series' mattes ("frameless.txt", the ticks in
// decimal, one line), so they count after a restart too. Call with the
// shared mutex held.
QString framelessPath(SubjectMaskCache& cache, const MatteStore::Series& series) {
  return cache.store().directory(series) + QStringLiteral("/frameless.txt");
}

QSet<qint64>& framelessLocked(SubjectMaskCache& cache, const MatteStore::Series& series) {
  auto it = shared().frameless.find(series.id());
  if (it != shared().frameless.end()) return *it;
  QSet<qint64> loaded;
  QFile file(framelessPath(cache, series));
  if (file.open(QIODevice::ReadOnly) && file.size() < (64 << 20)) {
    for (const QByteArray& piece : file.readAll().split(' ')) {
      bool ok = false;
      const qint64 t = piece.trimmed().toLongLong(&ok);
      if (ok) loaded.insert(t);
    }
  }
  return *shared().frameless.insert(series.id(), loaded);
}

void addFrameless(SubjectMaskCache& cache, const MatteStore::Series& series,
                  const QSet<qint64>& ticks) {
  if (ticks.isEmpty()) return;
  QMutexLocker lock(&shared().mutex);
  QSet<qint64>& known = framelessLocked(cache, series);
  known.unite(ticks);
  QList<qint64> sorted(known.begin(), known.end());
  std::sort(sorted.begin(), sorted.end());
  QByteArray text;
  for (qint64 t : sorted) text += QByteArray::number(t) + ' ';
  // Best effort: without the file, the next session tracks such a range once more.
  (void)AtomicFile::write(framelessPath(cache, series), text);
}

double framedCoverage(SubjectMaskCache& cache, const MatteStore::Series& series, qint64 a,
                      qint64 b) {
  if (b < a) return 1;
  const QSet<qint64> disk = cache.ticksOnDisk(series);
  const QList<qint64> memoryList = cache.memoryTicks(series);
  const QSet<qint64> memory(memoryList.begin(), memoryList.end());
  QSet<qint64> frameless;
  {
    QMutexLocker lock(&shared().mutex);
    frameless = framelessLocked(cache, series);
  }
  qint64 framed = 0, covered = 0;
  for (qint64 t = a; t <= b; ++t) {
    if (frameless.contains(t)) continue;
    ++framed;
    if (disk.contains(t) || memory.contains(t)) ++covered;
  }
  return framed == 0 ? 1.0 : double(covered) / double(framed);
}

// ---- Runs -------------------------------------------------------------------

// Removes the proxy (and its partial file) on every way out of a run.
struct ProxyFile {
  QString path;
  ~ProxyFile() {
    if (path.isEmpty()) return;
    QFile::remove(path);
    QFile::remove(ProxyTranscode::partialPath(path));
  }
};

struct Run {
  // Raised when every caller has stopped (its flag raised, or its wait
  // abandoned); the run's steps look at it.
  CancelFlag cancel;
  struct Caller {
    CancelFlag flag;
    bool gone = false;
  };
  QList<Caller> callers;  // guarded by runsMutex()
  bool done = false;
  std::optional<Summary> summary;
  std::exception_ptr error;

  // Raises `cancel` once no caller is left waiting; then throws
  // CancelledError. The run calls it before every step.
  void check();
};

QMutex& runsMutex() {
  static QMutex m;
  return m;
}
QHash<QString, std::shared_ptr<Run>>& runs() {
  static QHash<QString, std::shared_ptr<Run>> r;
  return r;
}

void Run::check() {
  {
    QMutexLocker lock(&runsMutex());
    const bool anyLeft = std::any_of(callers.cbegin(), callers.cend(), [](const Caller& c) {
      return !c.gone && !c.flag.isCancelled();
    });
    if (!anyLeft && !callers.isEmpty()) cancel.cancel();
  }
  cancel.throwIfCancelled();
}

// One waiting caller of a run, for as long as it waits.
struct Waiter {
  std::shared_ptr<Run> run;
  qsizetype index = 0;
  Waiter(std::shared_ptr<Run> r, CancelFlag flag) : run(std::move(r)) {
    QMutexLocker lock(&runsMutex());
    index = run->callers.size();
    run->callers.append({flag, false});
  }
  ~Waiter() {
    {
      QMutexLocker lock(&runsMutex());
      run->callers[index].gone = true;
    }
    if (!run->done) {
      try {
        run->check();
      } catch (const CancelledError&) {
        // the run stops at its next step
      }
    }
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
};

std::variant<Proxy, QString> encodeProxy(const QString& source, const QString& path, qint64 first,
                                         qint64 last, CancelFlag cancel) {
  ProxyTranscode::Rendition rendition;
  rendition.path = path;
  rendition.maxHeight = kProxyMaxHeight;
  rendition.bitRate = kProxyBitRate;
  rendition.keyframeInterval = kProxyKeyInterval;
  rendition.container = MovieContainer::mp4;
  rendition.ownerOnly = true;
  std::variant<ProxyTranscode::Plan, ProxyTranscode::Failure> planned =
      ProxyTranscode::plan(source, {rendition});
  if (auto* failure = std::get_if<ProxyTranscode::Failure>(&planned)) {
    (void)failure;
    return QStringLiteral("Couldn't read the footage");
  }
  ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(std::move(planned));
  plan.range = ProxyTranscode::TickRange{first, last};
  plan.encoder.tune.clear();  // upload size matters here, not decoding speed
  Proxy proxy;
  proxy.file = path;
  proxy.size = plan.outputs.front().size;
  ProxyTranscode::Hooks hooks;
  hooks.cancel = cancel;
  hooks.ticked = [&proxy](qint64 tick) { proxy.ticks.append(tick); };
  if (const std::optional<ProxyTranscode::Failure> failed = ProxyTranscode::run(plan, hooks)) {
    using Kind = ProxyTranscode::Failure::Kind;
    switch (failed->kind) {
      case Kind::cancelled:
        return QString();  // the caller sees its cancel
      case Kind::noVideo:
        return QStringLiteral("Couldn't read the footage");
      case Kind::cannotStart:
        return QStringLiteral("Couldn't start the proxy");
      case Kind::writer:
        if (failed->message == QLatin1String("no picture was written"))
          return QStringLiteral("Couldn't write the proxy: no frames");
        return QStringLiteral("Couldn't write the proxy: ") + failed->description();
      case Kind::durationMismatch:
      case Kind::lowDisk:
      case Kind::failed:
        return QStringLiteral("Couldn't write the proxy: ") + failed->description();
    }
  }
  return proxy;
}

// One call of the mask route; the body of a 2xx answer. The "result"
// answer holds every frame's matte and may be large: the picture cap; the
// others the JSON cap.
QCoro::Task<QByteArray> callRoute(QJsonObject body, CancelFlag cancel) {
  HostedRoutes::Route route;
  try {
    route = co_await HostedRoutes::route(HostedRoutes::Service::mask);
  } catch (const HostedRoutes::SignedOut&) {
    throw QorError::notSignedIn(notSignedInText());
  }
  cancel.throwIfCancelled();
  HostedCall::Call call = HostedRoutes::jsonCall(route, body);
  call.kind = body.value(QStringLiteral("action")) == QLatin1String("result")
                  ? HostedCall::Kind::picture
                  : HostedCall::Kind::json;
  call.transferTimeout = milliseconds(kRouteTimeoutMs);
  call.deadline = kRouteDeadline;
  call.cancel = cancel;
  call.service = QStringLiteral("the tracking service");
  Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  cancel.throwIfCancelled();
  if (!sent) throw QorError::hostedFailed(sent.error().reason);
  if (sent->ok()) co_return std::move(sent->body);
  throw QorError::hostedFailed(routeFailure(sent->status, sent->body));
}

QJsonObject objectOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

// The server names the upload address: only https to a public host, unless
// the options allow it (the tests' stand-in).
QCoro::Task<> checkUploadUrl(const QUrl& url, const Options& o) {
  if (o.allowPrivate && o.allowPrivate(url)) co_return;
  if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
    throw QorError::hostedFailed(
        QStringLiteral("The tracking service asked for an upload that isn't https, so nothing "
                       "was sent."));
  if (co_await PublicHost::refusal(url))
    throw QorError::hostedFailed(
        QStringLiteral("The tracking service asked for an upload to a private or unknown "
                       "address, so nothing was sent."));
}

QCoro::Task<> upload(const Proxy& proxy, const QUrl& url, CancelFlag cancel) {
  auto file = std::make_shared<QFile>(proxy.file);
  if (!file->open(QIODevice::ReadOnly))
    throw QorError::hostedFailed(QStringLiteral("Upload failed (0)"));
  HostedCall::Call call;
  call.method = "PUT";
  call.url = url;
  call.contentType = "video/mp4";
  call.bodyDevice = file;
  call.transferTimeout = milliseconds(kUploadTimeoutMs);
  call.deadline = kUploadDeadline;
  call.cancel = cancel;
  call.service = QStringLiteral("the upload address");
  const Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  cancel.throwIfCancelled();
  if (!sent || !sent->ok())
    throw QorError::hostedFailed(QStringLiteral("Upload failed (%1)").arg(sent ? sent->status : 0));
}

// The runs of a result entry as [from, to) pixel ranges cut at `total`, in
// the order given; nothing for an entry that is neither text nor a list.
template <typename Visit>
void forEachRun(const QJsonValue& entry, qint64 total, Visit visit) {
  QStringList texts;
  if (entry.isString()) {
    texts << entry.toString();
  } else if (entry.isArray()) {
    for (const QJsonValue& v : entry.toArray())
      if (v.isString()) texts << v.toString();
  }
  for (const QString& text : texts) {
    std::optional<qint64> start;
    for (const QStringView piece : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
      bool ok = false;
      const qint64 value = piece.toLongLong(&ok);
      if (!ok) continue;
      if (!start) {
        if (value >= 0) start = value;  // a negative start is dropped
        continue;
      }
      const qint64 from = *start;
      start.reset();
      if (value <= 0 || from >= total) continue;
      visit(from, value > total - from ? total : from + value);
    }
  }
}

bool anyRun(const QJsonValue& entry, QSize size) {
  bool any = false;
  forEachRun(entry, qint64(size.width()) * size.height(), [&any](qint64, qint64) { any = true; });
  return any;
}

struct Decoded {
  int withSubject = 0;
  QList<Summary::Tick> ticks;
  QString error;  // set: the run fails with it
};

// Decodes the result and, when some frame shows the subject, stores every
// frame's matte. A result without any subject stores nothing.
Decoded decodeAndStore(const QByteArray& body, const Proxy& proxy, SubjectMaskCache* cache,
                       const QUrl& url, const SubjectMaskMode& mode, CancelFlag cancel) {
  Decoded out;
  const ResultReading read = readResult(body, proxy.ticks.size(), proxy.size);
  if (!read.error.isEmpty()) {
    out.error = read.error;
    return out;
  }
  out.withSubject = read.withSubject;
  for (qsizetype k = 0; k < read.frames.size(); ++k)
    out.ticks.append({proxy.ticks.at(read.frames[k]), read.subject[k]});
  if (out.withSubject == 0 || cancel.isCancelled()) return out;
  const MatteStore::Series series = cache->series(url, mode, std::nullopt);
  for (const qsizetype i : read.frames) {
    const QImage matte = matteFromRle(read.rle.at(i), proxy.size);
    if (matte.isNull()) continue;
    cache->remember(matte, series, proxy.ticks.at(i));
    cache->writeToDisk(matte, series, proxy.ticks.at(i));
  }
  return out;
}

QCoro::Task<Summary> runOnce(QUrl url, qint64 first, qint64 last, QString prompt, double threshold,
                             std::shared_ptr<Run> run) {
  const CancelFlag cancel = run->cancel;
  const Options o = options();
  const auto started = std::chrono::steady_clock::now();
  const SubjectMaskMode mode = SubjectMaskMode::tracked(prompt);
  progress(o, QStringLiteral("Reading the footage for tracking"));

  const QString folder =
      o.proxyFolder.isEmpty() ? AppPaths::privateTemporaryFolder() : o.proxyFolder;
  if (folder.isEmpty())
    throw QorError::hostedFailed(QStringLiteral("Couldn't write the proxy: no private folder"));
  ProxyFile proxyFile{QDir(folder).filePath(QStringLiteral("qor-track-") +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                            QStringLiteral(".mp4"))};
  if (!url.isLocalFile()) throw QorError::hostedFailed(QStringLiteral("Couldn't read the footage"));
  const QString source = url.toLocalFile();
  const QString path = proxyFile.path;
  QFuture<std::variant<Proxy, QString>> writing =
      workers().run([source, path, first, last, cancel] {
        const CancelFlags::Held held = workers().hold(cancel);
        return encodeProxy(source, path, first, last, cancel);
      });
  std::variant<Proxy, QString> written = co_await writing;
  run->check();
  if (const QString* why = std::get_if<QString>(&written)) throw QorError::hostedFailed(*why);
  const Proxy proxy = std::get<Proxy>(std::move(written));
  const int frames = int(proxy.ticks.size());

  run->check();
  progress(o, QStringLiteral("Uploading a small proxy (%1 frames)").arg(frames));
  const QJsonObject prepared =
      objectOf(co_await callRoute({{QStringLiteral("action"), QStringLiteral("upload")},
                                   {QStringLiteral("fileName"), uploadFileName()}},
                                  cancel));
  const QJsonValue uploadValue = prepared.value(QStringLiteral("uploadUrl"));
  const QJsonValue fileValue = prepared.value(QStringLiteral("fileUrl"));
  const QUrl uploadUrl(uploadValue.toString(), QUrl::StrictMode);
  if (!uploadValue.isString() || !fileValue.isString() || !uploadUrl.isValid() ||
      uploadUrl.isRelative())
    throw QorError::hostedFailed(QStringLiteral("Couldn't prepare the upload"));
  co_await checkUploadUrl(uploadUrl, o);
  run->check();
  co_await upload(proxy, uploadUrl, cancel);
  run->check();

  progress(o, QStringLiteral("Tracking \"%1\" through %2 frames").arg(prompt).arg(frames));
  const QJsonObject submitted =
      objectOf(co_await callRoute({{QStringLiteral("action"), QStringLiteral("submit")},
                                   {QStringLiteral("fileUrl"), fileValue.toString()},
                                   {QStringLiteral("prompt"), prompt},
                                   {QStringLiteral("frames"), frames},
                                   {QStringLiteral("threshold"), threshold}},
                                  cancel));
  const QJsonValue requestId = submitted.value(QStringLiteral("requestId"));
  if (!requestId.isString())
    throw QorError::hostedFailed(QStringLiteral("Tracking wasn't accepted"));

  const milliseconds pollStart = now(o);
  for (int i = 0;; ++i) {
    run->check();
    co_await pause(o, pollPause(i), cancel);
    run->check();
    if (now(o) - pollStart >= kPollDeadline)
      throw QorError::hostedFailed(QStringLiteral(
          "Tracking took longer than 9 minutes, so it was given up; try a shorter range."));
    const QJsonObject status =
        objectOf(co_await callRoute({{QStringLiteral("action"), QStringLiteral("status")},
                                     {QStringLiteral("requestId"), requestId}},
                                    cancel));
    if (status.value(QStringLiteral("status")).toString() == QLatin1String("COMPLETED")) break;
  }

  run->check();
  progress(o, QStringLiteral("Masks arrived — storing them"));
  const QByteArray result =
      co_await callRoute({{QStringLiteral("action"), QStringLiteral("result")},
                          {QStringLiteral("requestId"), requestId}},
                         cancel);
  run->check();
  SubjectMaskCache* cache = &cacheOf(o);
  QFuture<Decoded> decoding = workers().run([result, proxy, cache, url, mode, cancel] {
    const CancelFlags::Held held = workers().hold(cancel);
    return decodeAndStore(result, proxy, cache, url, mode, cancel);
  });
  const Decoded decoded = co_await decoding;
  if (!decoded.error.isEmpty()) throw QorError::hostedFailed(decoded.error);
  run->check();
  if (decoded.withSubject < 1) throw QorError::hostedFailed(noSubjectText(prompt));

  // The ticks of the range the footage has no frame for: coverage leaves
  // them out, so footage below 30 frames a second is not tracked again.
  const MatteStore::Series series = cache->series(url, mode, std::nullopt);
  {
    const QSet<qint64> framed(proxy.ticks.begin(), proxy.ticks.end());
    QSet<qint64> frameless;
    for (qint64 t = first; t <= last; ++t)
      if (!framed.contains(t)) frameless.insert(t);
    addFrameless(*cache, series, frameless);
  }

  Summary summary;
  summary.prompt = prompt;
  summary.frames = frames;
  summary.framesWithSubject = decoded.withSubject;
  summary.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  summary.ticks = decoded.ticks;
  summary.coverage = framedCoverage(*cache, series, first, last);
  co_return summary;
}

// The run of a key, detached from its callers: it ends by itself, on its
// cancel, and leaves the outcome in `run`.
QCoro::Task<> startRun(QString key, std::shared_ptr<Run> run, QUrl url, qint64 first, qint64 last,
                       QString prompt, double threshold) {
  // Raises the run's flag as soon as no caller is left, also while a
  // request, a pause or the encode is under way.
  QTimer watch;
  watch.setInterval(kCancelLook);
  QObject::connect(&watch, &QTimer::timeout, [run] {
    try {
      run->check();
    } catch (const CancelledError&) {
    }
  });
  watch.start();
  try {
    run->summary = co_await runOnce(url, first, last, prompt, threshold, run);
  } catch (...) {
    run->error = std::current_exception();
  }
  watch.stop();
  QMutexLocker lock(&runsMutex());
  run->done = true;
  if (runs().value(key) == run) runs().remove(key);
}

}  // namespace

QString noSubjectText(const QString& prompt) {
  return QStringLiteral("Nothing matching \"") + prompt +
         QStringLiteral("\" was found in that footage.");
}

QString notSignedInText() {
  return QStringLiteral("Sign in to track subjects — tracking runs on qor's servers.");
}

QString hostedOffText() {
  return QStringLiteral(
      "Tracking by words is turned off in Settings, so no footage leaves this "
      "computer; only people and the foreground can be isolated.");
}

namespace {

// track() without its fake, throwing its failures.
QCoro::Task<Summary> tracked(Request request) {
  request.cancel.throwIfCancelled();
  const QString prompt = SubjectMaskMode::normalize(request.prompt);
  if (prompt.isEmpty()) throw QorError::hostedFailed(QStringLiteral("Say what to track."));
  const qint64 first = MatteStore::tick(request.from);
  const qint64 last = MatteStore::tick(request.to);
  const SubjectMaskMode mode = SubjectMaskMode::tracked(prompt);
  const Options o = options();
  SubjectMaskCache& cache = cacheOf(o);
  const MatteStore::Series series = cache.series(request.url, mode, std::nullopt);
  const double covered = framedCoverage(cache, series, first, last);
  if (last < first || covered > kCoveredEnough) {
    Summary summary;
    summary.prompt = prompt;
    summary.frames = summary.framesWithSubject = int(std::max<qint64>(last - first + 1, 1));
    summary.cached = true;
    summary.coverage = covered;
    co_return summary;
  }
  if (!hostedTrackingEnabled()) throw QorError::hostedFailed(hostedOffText());

  const QString key =
      request.url.toLocalFile() + QStringLiteral("|%1-%2|").arg(first).arg(last) + prompt;
  std::shared_ptr<Run> run;
  bool start = false;
  {
    QMutexLocker lock(&runsMutex());
    run = runs().value(key);
    if (!run || run->cancel.isCancelled()) {
      run = std::make_shared<Run>();
      runs().insert(key, run);
      start = true;
    }
  }
  Waiter waiter(run, request.cancel);
  if (start) (void)startRun(key, run, request.url, first, last, prompt, request.threshold);
  while (!run->done) {
    request.cancel.throwIfCancelled();
    co_await QCoro::sleepFor(kCancelLook);
  }
  if (run->error) std::rethrow_exception(run->error);
  // A copy: each caller of the run gets the whole summary (co_return may
  // move from what it is given).
  Summary summary = *run->summary;
  co_return summary;
}

}  // namespace

QCoro::Task<Result<Summary>> track(Request request) {
  Fake fake;
  {
    QMutexLocker lock(&shared().mutex);
    fake = shared().fake;
  }
  if (fake) co_return co_await fake(std::move(request));
  try {
    co_return co_await tracked(std::move(request));
  } catch (...) {
    co_return QorError::of(std::current_exception(), QStringLiteral("Tracking failed"));
  }
}

std::variant<Proxy, QString> writeProxy(const QString& source, const QString& path, qint64 first,
                                        qint64 last, CancelFlag cancel) {
  return encodeProxy(source, path, first, last, cancel);
}

bool hostedTrackingEnabled() {
  return UserDefaults::standard().boolValue(QString::fromLatin1(kHostedSetting), true);
}

QSize proxySize(QSize upright) { return ProxyTranscode::heightLimited(upright, kProxyMaxHeight); }

QImage matteFromRle(const QJsonValue& entry, QSize size, bool* subject) {
  if (subject) *subject = false;
  if (!entry.isString() && !entry.isArray()) return {};
  if (size.width() <= 0 || size.height() <= 0) return {};
  QImage matte(size, QImage::Format_Grayscale8);
  if (matte.isNull()) return {};
  matte.fill(0);
  const qint64 w = size.width();
  bool any = false;
  forEachRun(entry, w * size.height(), [&](qint64 from, qint64 to) {
    // Row by row: a run may go on over several rows.
    for (qint64 i = from; i < to;) {
      const qint64 row = i / w, column = i % w;
      const qint64 span = std::min(to - i, w - column);
      std::fill_n(matte.scanLine(int(row)) + column, span, uchar(255));
      i += span;
    }
    any = true;
  });
  if (subject) *subject = any;
  return matte;
}

std::chrono::milliseconds pollPause(int index) {
  return milliseconds(std::min(2000 + 500 * std::max(0, index), 5000));
}

QString cleanServiceText(const QString& text) { return HostedCall::cleanText(text); }

ResultReading readResult(const QByteArray& body, qsizetype frames, QSize size) {
  ResultReading out;
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
  if (parse.error != QJsonParseError::NoError) {
    out.error =
        QStringLiteral("Unreadable tracking result (") + parse.errorString() + QStringLiteral(")");
    return out;
  }
  if (!doc.isObject()) {
    out.error = QStringLiteral("Unreadable tracking result");
    return out;
  }
  const QJsonObject object = doc.object();
  if (object.value(QStringLiteral("error")).isString()) {
    out.error = cleanServiceText(object.value(QStringLiteral("error")).toString());
    if (out.error.isEmpty()) out.error = QStringLiteral("Unreadable tracking result");
    return out;
  }
  if (!object.value(QStringLiteral("rle")).isArray()) {
    out.error = QStringLiteral("No masks in the result");
    return out;
  }
  out.rle = object.value(QStringLiteral("rle")).toArray();
  const qsizetype n = std::min<qsizetype>(out.rle.size(), std::max<qsizetype>(0, frames));
  // Only whether each frame shows the subject (no pictures made), so a
  // result without any subject stores nothing.
  for (qsizetype i = 0; i < n; ++i) {
    const QJsonValue entry = out.rle.at(i);
    if (!entry.isString() && !entry.isArray()) continue;
    const bool subject = anyRun(entry, size);
    if (subject) ++out.withSubject;
    out.frames.append(i);
    out.subject.append(subject);
  }
  return out;
}

QString routeFailure(int status, const QByteArray& body) {
  const QString text = HostedCall::errorOf(body);
  if (!text.isEmpty()) return text;
  return QStringLiteral("Tracking request failed (%1)").arg(status);
}

QString uploadFileName() {
  return QStringLiteral("qor-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() +
         QStringLiteral(".mp4");
}

void setOptions(Options o) {
  QMutexLocker lock(&shared().mutex);
  shared().options = std::move(o);
  shared().frameless.clear();
}

void installForTesting(Fake fake) {
  QMutexLocker lock(&shared().mutex);
  shared().fake = std::move(fake);
}

int runningCount() {
  QMutexLocker lock(&runsMutex());
  return int(runs().size());
}

}  // namespace SubjectTracker
