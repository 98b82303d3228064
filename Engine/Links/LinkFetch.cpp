#include "Engine/Links/LinkFetch.h"

#include "Engine/Library/RemoteMedia.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Platform/AppPaths.h"
#include "Platform/ChildProcess.h"
#include "Platform/FileSystem.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <cmath>
#include <memory>

namespace LinkFetch {

namespace {

// One row of the host table: a bare host (no "www." or "m."), the path of
// a post there, whose first capture is the post's id, and the form an id of
// that platform takes. A post is a link whose id has that form: a link cut
// short while it is typed, or with its id left empty, is not one.
struct HostRule {
  const char* host;
  const char* platform;
  const char* post;
  const char* id;
  bool watchQuery;  // "/watch?v=<id>" is a post too
};

// The ids: YouTube's are always 11 characters of A-Z, a-z, 0-9, "_" and
// "-"; TikTok's videos are numbered with 19 digits (some room either side)
// and its short links carry a code of letters and digits; an Instagram
// shortcode is at least 5 characters of YouTube's alphabet; X and Vimeo
// count their posts from 1, so any number without a leading zero is one.
constexpr const char* kYouTubeID = "[A-Za-z0-9_-]{11}";
constexpr std::array kHostTable{
    HostRule{"youtube.com", "youtube", "^/(?:shorts|live|embed)/([^/]*)", kYouTubeID, true},
    HostRule{"music.youtube.com", "youtube", "^/(?:shorts|live|embed)/([^/]*)", kYouTubeID, true},
    HostRule{"youtube-nocookie.com", "youtube", "^/embed/([^/]*)", kYouTubeID, false},
    HostRule{"youtu.be", "youtube", "^/([^/]*)", kYouTubeID, false},
    HostRule{"tiktok.com", "tiktok", "^/@[^/]+/video/([^/]*)", "\\d{15,21}", false},
    HostRule{"vm.tiktok.com", "tiktok", "^/([^/]*)", "[A-Za-z0-9]{6,16}", false},
    HostRule{"vt.tiktok.com", "tiktok", "^/([^/]*)", "[A-Za-z0-9]{6,16}", false},
    HostRule{"instagram.com", "instagram", "^/(?:reel|reels|p|tv)/([^/]*)", "[A-Za-z0-9_-]{5,64}",
             false},
    HostRule{"x.com", "x", "^/[^/]+/status/([^/]*)", "[1-9]\\d{0,19}", false},
    HostRule{"twitter.com", "x", "^/[^/]+/status/([^/]*)", "[1-9]\\d{0,19}", false},
    HostRule{"vimeo.com", "vimeo", "^/([^/]*)", "[1-9]\\d{0,11}", false},
};

QString bareHost(const QUrl& url) {
  QString host = url.host().toLower();
  for (const QString& prefix : {QStringLiteral("www."), QStringLiteral("m.")})
    if (host.startsWith(prefix)) host = host.mid(prefix.size());
  return host;
}

struct Match {
  const HostRule* rule = nullptr;
  QString id;
};

// Whether `id` has the form of the rule's ids, the whole of it.
bool plausibleID(const HostRule& rule, const QString& id) {
  const QRegularExpression form(QStringLiteral("^(?:") + QString::fromLatin1(rule.id) +
                                QStringLiteral(")$"));
  return form.match(id).hasMatch();
}

// The table's row for `url` and the post's id, when `url` is a post.
Match postMatch(const QUrl& url) {
  if (!url.isValid() || !url.scheme().toLower().startsWith(QStringLiteral("http"))) return {};
  const QString host = bareHost(url);
  const QString path = url.path();
  for (const HostRule& rule : kHostTable) {
    if (host != QLatin1String(rule.host)) continue;
    QString id;
    if (rule.watchQuery &&
        (path == QStringLiteral("/watch") || path == QStringLiteral("/watch/"))) {
      id = QUrlQuery(url).queryItemValue(QStringLiteral("v"));
    } else {
      const QRegularExpressionMatch m =
          QRegularExpression(QString::fromLatin1(rule.post)).match(path);
      if (!m.hasMatch()) return {};
      id = m.captured(1);
    }
    if (!plausibleID(rule, id)) return {};
    return {&rule, id};
  }
  return {};
}

// Seconds as yt-dlp reads them in a section: whole numbers plain, else up
// to three decimals.
QString secondsText(double seconds) {
  return QString::number(std::max(0.0, seconds), 'f', 3)
      .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

Section fetchedSection(double maxSeconds, const std::optional<Section>& section) {
  return section ? *section : Section{0, std::max(0.0, maxSeconds)};
}

// The text yt-dlp gives when a site wants a signed-in viewer.
bool asksForSignIn(const QString& text) {
  static const QRegularExpression wording(
      QStringLiteral("sign[ -]?in|log[ -]?in|--cookies|registered users|account cookies"),
      QRegularExpression::CaseInsensitiveOption);
  return wording.match(text).hasMatch();
}

// yt-dlp runs block their thread for up to their time limit, so they run on
// threads of their own ("qor.linkFetch"), never on the global pool, whose
// threads the short background work of the rest of the app shares. A few
// threads, so fetches started together still run together.
constexpr int kFetchThreads = 4;

// The children under way (main thread); cancelled at teardown.
QList<std::weak_ptr<ChildProcess>>& runningChildren() {
  static QList<std::weak_ptr<ChildProcess>> children;
  return children;
}

// Stopped with the application object, before the statics its work reads
// are torn down: queued fetches dropped, running children cancelled and
// waited for.
WorkerPool& fetchers() {
  static WorkerPool& made = []() -> WorkerPool& {
    WorkerPool& pool =
        Workers::named(QStringLiteral("qor.linkFetch"), kFetchThreads, QThread::InheritPriority);
    pool.onStop([] {
      for (const std::weak_ptr<ChildProcess>& c : runningChildren())
        if (const std::shared_ptr<ChildProcess> child = c.lock()) child->cancel();
    });
    return pool;
  }();
  return made;
}

// Runs the child on a fetch thread; resumes on the caller's thread.
QCoro::Task<ChildProcess::Result> runOnFetchThread(std::shared_ptr<ChildProcess> child) {
  QList<std::weak_ptr<ChildProcess>>& running = runningChildren();
  running.removeIf([](const std::weak_ptr<ChildProcess>& c) { return c.expired(); });
  running.append(child);
  const ChildProcess::Result result = co_await fetchers().run([child] { return child->run(); });
  co_return result;
}

}  // namespace

QString platformOf(const QUrl& url) {
  const Match m = postMatch(url);
  return m.rule ? QString::fromLatin1(m.rule->platform) : QString();
}

bool isPlatformPost(const QUrl& url) { return postMatch(url).rule != nullptr; }

std::optional<QString> youTubeID(const QUrl& url) {
  const Match m = postMatch(url);
  if (!m.rule || qstrcmp(m.rule->platform, "youtube") != 0) return std::nullopt;
  return m.id;  // the table's form of a YouTube id
}

QStringList ytDlpArguments(const QString& url, double maxSeconds,
                           const std::optional<Section>& section, const QString& folder,
                           const QString& cookies) {
  const Section part = fetchedSection(maxSeconds, section);
  const QString from = secondsText(part.from);
  const QString to = secondsText(part.to);
  QStringList signedIn;
  if (!cookies.isEmpty()) signedIn = {QStringLiteral("--cookies"), cookies};
  return QStringList{
             QStringLiteral("--ignore-config"),
             QStringLiteral("--no-playlist"),
             QStringLiteral("--no-progress"),
             QStringLiteral("-f"),
             QStringLiteral("bv*[height<=1080][ext=mp4]+ba[ext=m4a]/b[height<=1080][ext=mp4]/"
                            "bv*[height<=1080]+ba/b[height<=1080]"),
             QStringLiteral("--merge-output-format"),
             QStringLiteral("mp4"),
             QStringLiteral("--download-sections"),
             QStringLiteral("*") + from + QLatin1Char('-') + to,
             QStringLiteral("-o"),
             folder + QStringLiteral("/%(extractor)s-%(id)s-") + from + QLatin1Char('-') + to +
                 QStringLiteral(".%(ext)s"),
             QStringLiteral("--print"),
             QStringLiteral("after_move:duration"),
             QStringLiteral("--print"),
             QStringLiteral("after_move:filepath")} +
         signedIn + QStringList{QStringLiteral("--"), url};
}

QString cookieFileFor(const QUrl& url, const QString& cookiesFolder) {
  const QString id = platformOf(url);
  if (id.isEmpty()) return {};
  const QString file = cookiesFolder.isEmpty() ? PlatformSignIn::shared().cookieFile(id)
                                               : PlatformSignIn::cookieFileIn(cookiesFolder, id);
  return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString ytDlpProgram() {
  const QString set = UserDefaults::standard().string(kProgramSetting).trimmed();
  if (!set.isEmpty()) return set;
  const QString variable = qEnvironmentVariable(kProgramVariable.toUtf8().constData()).trimmed();
  if (!variable.isEmpty()) return variable;
  return kPackagedProgram;
}

FetchError ytDlpError(int exitCode, const QString& errorText) {
  // yt-dlp's own sentence is its last "ERROR:" line, else its last line.
  QString said;
  const QStringList lines = errorText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (qsizetype i = lines.size() - 1; i >= 0 && said.isEmpty(); --i)
    if (lines[i].trimmed().startsWith(QStringLiteral("ERROR:")))
      said = lines[i].trimmed().mid(6).trimmed();
  for (qsizetype i = lines.size() - 1; i >= 0 && said.isEmpty(); --i) said = lines[i].trimmed();
  if (said.isEmpty())
    said = QStringLiteral("yt-dlp ended with status %1 and said nothing").arg(exitCode);
  if (!said.endsWith(QLatin1Char('.'))) said += QLatin1Char('.');
  const bool signIn = asksForSignIn(errorText);
  QString message = QStringLiteral("Couldn't download that video: ") + said;
  if (signIn) message += QStringLiteral(" The site wants a signed-in viewer for it.");
  return FetchError(message, signIn);
}

QCoro::Task<Fetch> fetchWithYtDlp(QUrl url, double maxSeconds, std::optional<Section> section,
                                  Options options) {
  if (!url.isValid() || url.host().isEmpty() ||
      !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
    co_return FetchError(QStringLiteral(
        "That isn't a URL I can fetch — it needs to start with http:// or https://."));
  const bool allowPrivate = options.allowPrivate && options.allowPrivate(url);
  if (auto refused = co_await RemoteMedia::checkHost(url, allowPrivate))
    co_return FetchError(refused->message);
  if (options.cancel.isCancelled())
    co_return FetchError(QStringLiteral("The download was stopped; nothing was saved."));

  const QString folder = options.folder.isEmpty()
                             ? AppPaths::dataFolder(QStringLiteral("references"))
                             : options.folder;
  const QString program = options.program.isEmpty() ? ytDlpProgram() : options.program;
  ChildProcess::Options run;
  run.timeLimit = options.timeLimit;
  run.keepOutput = true;
  run.outputLimit = 1 << 20;
  run.keepErrors = true;
  // yt-dlp rewrites the cookie file it is given when it ends: it gets a
  // copy of its own, removed however the fetch ends, and the user's file
  // stays as the sign-in wrote it.
  // The copy is locked while the fetch runs, so a start-up sweep of another
  // process keeps it.
  struct RemovedAfter {
    QString path;
    std::unique_ptr<FileSystem::FileLock> lock;
    ~RemovedAfter() {
      if (!path.isEmpty()) QFile::remove(path);
    }
  } cookies;
  if (const QString kept = cookieFileFor(url, options.cookiesFolder); !kept.isEmpty()) {
    QString why;
    cookies.path = PlatformSignIn::copyForFetch(kept, &why, options.cookieCopyFolder);
    if (cookies.path.isEmpty())
      co_return FetchError(QStringLiteral("Couldn't hand the sign-in to yt-dlp: ") + why + u'.');
    cookies.lock = FileSystem::FileLock::tryExclusive(cookies.path);
  }
  auto child = std::make_shared<ChildProcess>(
      program,
      ytDlpArguments(url.toString(QUrl::FullyEncoded), maxSeconds, section, folder, cookies.path),
      run);

  // The caller's cancel reaches the child from this thread.
  QTimer watch;
  const CancelFlag cancel = options.cancel;
  QObject::connect(&watch, &QTimer::timeout, &watch, [child, cancel] {
    if (cancel.isCancelled()) child->cancel();
  });
  watch.start(RemoteMedia::kCancelPollMs);
  const ChildProcess::Result result = co_await runOnFetchThread(child);
  watch.stop();

  using Ending = ChildProcess::Ending;
  switch (result.ending) {
    case Ending::failedToStart:
      co_return FetchError(QStringLiteral("Couldn't run yt-dlp (") + program +
                           QStringLiteral("): ") + result.error +
                           QStringLiteral(". Install the system's yt-dlp package."));
    case Ending::cancelled:
      co_return FetchError(QStringLiteral("The download was stopped; nothing was saved."));
    case Ending::timedOut: {
      const qint64 seconds = std::max<qint64>(1, (options.timeLimit.count() + 999) / 1000);
      co_return FetchError(
          QStringLiteral("The download did not finish within %1 %2, so I stopped it.")
              .arg(seconds)
              .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
    }
    case Ending::outputTooLong:
    case Ending::crashed:
      if (options.cancel.isCancelled())
        co_return FetchError(QStringLiteral("The download was stopped; nothing was saved."));
      co_return FetchError(QStringLiteral("yt-dlp stopped unexpectedly: ") + result.error);
    case Ending::exited:
      break;
  }
  if (result.exitCode != 0) co_return ytDlpError(result.exitCode, QString::fromUtf8(result.errors));

  // Two printed lines: the whole video's duration ("NA" when unknown), then
  // the saved file.
  const QStringList lines =
      QString::fromUtf8(result.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QString path;
  std::optional<double> duration;
  if (lines.size() >= 2) {
    bool ok = false;
    const double seconds = lines[lines.size() - 2].trimmed().toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds > 0) duration = seconds;
    path = lines.back().trimmed();
  }
  const QFileInfo saved(path);
  if (path.isEmpty() || !saved.isFile() || saved.size() == 0)
    co_return FetchError(QStringLiteral("yt-dlp finished but left no video file."));

  Fetched fetched;
  fetched.url = QUrl::fromLocalFile(saved.absoluteFilePath());
  fetched.fullDuration = duration;
  fetched.sectioned = section.has_value() || (duration && *duration > maxSeconds);
  if (fetched.sectioned) fetched.section = fetchedSection(maxSeconds, section);
  co_return fetched;
}

QCoro::Task<Fetch> fetchReference(QUrl url, double maxSeconds, std::optional<Section> section,
                                  Options options) {
  if (isPlatformPost(url))
    co_return co_await fetchWithYtDlp(std::move(url), maxSeconds, section, std::move(options));
  RemoteMedia::Options plain;
  plain.folder = options.folder.isEmpty() ? AppPaths::dataFolder(QStringLiteral("references"))
                                          : options.folder;
  plain.cancel = options.cancel;
  plain.allowPrivate = options.allowPrivate;
  const RemoteMedia::Outcome outcome = co_await RemoteMedia::download(url.toString(), plain);
  if (outcome.error) co_return FetchError(outcome.error->message);
  Fetched fetched;
  fetched.url = QUrl::fromLocalFile(outcome.path);
  co_return fetched;
}

}  // namespace LinkFetch
