#include "Engine/Links/ReferenceUnderstanding.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Project/DiskGuard.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/CacheKey.h"
#include "Platform/FileSystem.h"
#include "Platform/HostedCall.h"
#include "Platform/Json.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/PublicHost.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <variant>

namespace ReferenceUnderstanding {

namespace {

using namespace std::chrono_literals;

constexpr auto kCallDeadline = 600s;  // the service watches the whole video
constexpr auto kUploadDeadline = 900s;
constexpr qint64 kExcerptBitRate = 2'500'000;
constexpr qint64 kExcerptSoundBitRate = 128'000;
const QString kService = QStringLiteral("the understanding service");

std::atomic<bool>& unconfigured() {
  static std::atomic<bool> flag{false};
  return flag;
}

Options& options() {
  static Options o;
  return o;
}

Failure failure(QString message) { return Failure{std::move(message)}; }

// The disk guard's sentence when `folder` can't take `bytes` (plus its
// margin), judged on the pool: the probe writes.
QCoro::Task<std::optional<Failure>> roomFor(QString folder, qint64 bytes) {
  DiskGuard::Probe probe = options().diskProbe;
  co_return co_await QtConcurrent::run([folder, bytes, probe]() -> std::optional<Failure> {
    try {
      DiskGuard::ensureWritable(folder, bytes, probe);
      return std::nullopt;
    } catch (const DiskGuard::Failure& f) {
      return failure(f.message());
    }
  });
}

QString cacheFolder() {
  if (!options().cacheFolder.isEmpty()) {
    AppPaths::makeFolder(options().cacheFolder);
    return options().cacheFolder;
  }
  return AppPaths::dataFolder(QStringLiteral("reference-understanding"));
}

// The kept answer's file of one question about one source.
QString cachePath(const Source& source, const QString& mode, const QString& detail) {
  const QString identity =
      source.kind == Source::Kind::youtube
          ? QStringLiteral("youtube|") + source.url.toString()
          : QStringLiteral("file|") + CacheKey::keyText(source.url.toLocalFile());
  return QDir(cacheFolder())
      .filePath(CacheKey::forParts({mode, identity, detail}, 40) + QStringLiteral(".json"));
}

std::optional<QJsonObject> keptAnswer(const QString& path) {
  QFile file(path);
  if (file.size() > HostedCall::kJsonMaxBytes || !file.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

void keep(const QString& path, const QJsonObject& answer) {
  AtomicFile::WriteOptions o;
  o.ownerOnly = true;
  (void)AtomicFile::write(path, QJsonDocument(answer).toJson(QJsonDocument::Compact), o);
}

bool saysNotConfigured(const QJsonObject& o) {
  return o.value(QStringLiteral("status")).toString() == u"not_configured" ||
         o.value(QStringLiteral("error")).toString() == u"not_configured";
}

QString routeFailure(int status, const QByteArray& body) {
  const QString said = HostedCall::errorOf(body);
  if (status == 401 || status == 403) return kSignedOut;
  if (status == 413) return QStringLiteral("That file is too large for the understanding service.");
  if (!said.isEmpty())
    return QStringLiteral("The understanding service failed (%1): %2").arg(status).arg(said);
  return QStringLiteral("The understanding service failed (%1).").arg(status);
}

// One POST of the route; the 2xx body as an object.
QCoro::Task<Outcome<QJsonObject>> post(QJsonObject body) {
  if (unconfigured().load()) co_return failure(kNotConfigured);
  HostedRoutes::Route route;
  try {
    route = co_await HostedRoutes::route(HostedRoutes::Service::understanding);
  } catch (const HostedRoutes::SignedOut& out) {
    co_return failure(out.message());
  } catch (const std::exception& e) {
    co_return failure(QString::fromUtf8(e.what()));
  }
  HostedCall::Call call = HostedRoutes::jsonCall(route, body);
  call.deadline = HostedCall::deadlineOf(kCallDeadline);
  call.service = kService;
  Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  if (!sent) co_return failure(sent.error().errorDescription());
  const QJsonDocument doc = QJsonDocument::fromJson(sent->body);
  const QJsonObject answer = doc.object();
  if (saysNotConfigured(answer)) {
    unconfigured().store(true);
    co_return failure(kNotConfigured);
  }
  if (!sent->ok()) co_return failure(routeFailure(sent->status, sent->body));
  if (!doc.isObject())
    co_return failure(QStringLiteral("The understanding service sent an answer qor can't read."));
  co_return answer;
}

QCoro::Task<std::optional<QString>> uploadRefusal(const QUrl& url) {
  if (options().allowPrivate && options().allowPrivate(url)) co_return std::nullopt;
  if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
    co_return QStringLiteral(
        "The understanding service asked for an upload that isn't https, so nothing was sent.");
  if (co_await PublicHost::refusal(url))
    co_return QStringLiteral(
        "The understanding service asked for an upload to a private or unknown address, so "
        "nothing was sent.");
  co_return std::nullopt;
}

QCoro::Task<Outcome<bool>> upload(QString path, QUrl url) {
  if (const std::optional<QString> refused = co_await uploadRefusal(url))
    co_return failure(*refused);
  auto file = std::make_shared<QFile>(path);
  if (!file->open(QIODevice::ReadOnly))
    co_return failure(
        QStringLiteral("Couldn't read %1 to send it.").arg(QFileInfo(path).fileName()));
  HostedCall::Call call;
  call.method = "PUT";
  call.url = url;
  call.contentType = "video/mp4";
  call.bodyDevice = file;
  call.deadline = HostedCall::deadlineOf(kUploadDeadline);
  call.service = QStringLiteral("the upload address");
  const Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  if (!sent) co_return failure(sent.error().errorDescription());
  if (!sent->ok()) co_return failure(QStringLiteral("Upload failed (%1).").arg(sent->status));
  co_return true;
}

// Asks the route about `source` with the rest of `body`: a link as it is, a
// file announced first and sent when the service asks for it.
QCoro::Task<Outcome<QJsonObject>> ask(Source source, QJsonObject body) {
  if (source.kind == Source::Kind::youtube) {
    body.insert(QStringLiteral("source"),
                QJsonObject{{QStringLiteral("youtube"), source.url.toString()}});
    co_return co_await post(std::move(body));
  }
  const QString path = source.url.toLocalFile();
  const QFileInfo info(path);
  if (!source.url.isLocalFile() || !info.isFile())
    co_return failure(QStringLiteral("There is no file to send for understanding."));
  if (info.size() < 1)
    co_return failure(QStringLiteral("%1 is empty, so there is nothing to send for understanding.")
                          .arg(info.fileName()));
  if (info.size() > kMostUploadBytes)
    co_return failure(
        QStringLiteral("That file is too large to send for understanding (%1 at most); trim it "
                       "first.")
            .arg(HostedCall::sizeText(kMostUploadBytes)));
  // The answer is kept: its room is made sure of before the file goes up.
  if (const std::optional<Failure> full =
          co_await roomFor(cacheFolder(), HostedCall::kJsonMaxBytes))
    co_return *full;
  QJsonObject announced = body;
  announced.insert(QStringLiteral("source"), QJsonObject{{QStringLiteral("file"), info.fileName()},
                                                         {QStringLiteral("bytes"), info.size()}});
  Outcome<QJsonObject> first = co_await post(announced);
  if (!first || first->value(QStringLiteral("status")).toString() != u"upload") co_return first;
  const QJsonValue address = first->value(QStringLiteral("uploadUrl"));
  const QJsonValue name = first->value(QStringLiteral("file"));
  const QUrl uploadUrl(address.toString(), QUrl::StrictMode);
  if (!address.isString() || !name.isString() || name.toString().isEmpty() ||
      !uploadUrl.isValid() || uploadUrl.isRelative())
    co_return failure(
        QStringLiteral("The understanding service asked for an upload qor can't make."));
  const Outcome<bool> sent = co_await upload(path, uploadUrl);
  if (!sent) co_return sent.error();
  body.insert(QStringLiteral("source"), QJsonObject{{QStringLiteral("uploaded"), name.toString()}});
  co_return co_await post(std::move(body));
}

bool isTime(const std::optional<double>& t) {
  return !t || (std::isfinite(*t) && *t >= 0 && *t <= kLongestSeconds);
}

// An answer about `source`: the one kept under `kept`, else the route's
// answer to `body`; `fromKept` tells which.
struct Answer {
  QJsonObject body;
  bool fromKept = false;
  bool cached() const { return fromKept || body.value(QStringLiteral("cached")).toBool(); }
};

QCoro::Task<Outcome<Answer>> answerFor(QString kept, Source source, QJsonObject body) {
  if (const std::optional<QJsonObject> held = keptAnswer(kept)) co_return Answer{*held, true};
  Outcome<QJsonObject> got = co_await ask(std::move(source), std::move(body));
  if (!got) co_return got.error();
  co_return Answer{got.take(), false};
}

// ---- the hosted operations

QCoro::Task<Outcome<Understood>> hostedUnderstand(Source source, QList<StyleReference::Shot> shots,
                                                  std::optional<double> duration) {
  const QString kept = cachePath(source, QStringLiteral("shotmap"), QString::number(shots.size()));
  QJsonArray sent;
  for (qsizetype i = 0; i < shots.size(); ++i)
    sent.append(
        QJsonObject{{QStringLiteral("index"), qint64(i)},
                    {QStringLiteral("start"), shots[i].startSeconds},
                    {QStringLiteral("end"), shots[i].startSeconds + shots[i].durationSeconds}});
  QJsonObject body{{QStringLiteral("mode"), QStringLiteral("shotmap")},
                   {QStringLiteral("shots"), sent}};
  if (duration && std::isfinite(*duration))
    body.insert(QStringLiteral("durationSeconds"), *duration);
  const Outcome<Answer> answer = co_await answerFor(kept, std::move(source), std::move(body));
  if (!answer) co_return answer.error();
  Outcome<StyleReference::ShotMap> map =
      readShotMap(answer->body.value(QStringLiteral("shotMap")), shots.size());
  if (!map) co_return map.error();
  if (!answer->fromKept) keep(kept, answer->body);
  co_return Understood{map.take(), answer->cached()};
}

QCoro::Task<Outcome<WatchAnswer>> hostedWatch(Source source, QString question) {
  const QString kept = cachePath(source, QStringLiteral("watch"), question);
  const Outcome<Answer> answer = co_await answerFor(
      kept, std::move(source),
      {{QStringLiteral("mode"), QStringLiteral("watch")}, {QStringLiteral("question"), question}});
  if (!answer) co_return answer.error();
  const QJsonValue said = answer->body.value(QStringLiteral("assessment"));
  QString assessment = said.isString() ? said.toString().trimmed() : QString();
  if (assessment.isEmpty()) co_return failure(kNoAssessment);
  if (assessment.size() > kMostAssessmentCharacters)
    assessment = assessment.left(kMostAssessmentCharacters) + u'…';
  if (!answer->fromKept) keep(kept, answer->body);
  const QJsonValue status = answer->body.value(QStringLiteral("status"));
  co_return WatchAnswer{status.isString() ? HostedCall::cleanText(status.toString()) : QString(),
                        assessment, answer->cached()};
}

bool isExcerptName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^excerpt-[0-9a-f]{32}\\.mp4$"));
  return pattern.match(name).hasMatch();
}

bool isExcerptPartialName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^excerpt-[0-9a-f]{32}\\.partial\\.mp4$"));
  return pattern.match(name).hasMatch();
}

// Marks the excerpt at `path` as used now: its access time (its change
// time tells whether it was written again).
void markUsed(const QString& path) {
  QFile f(path);
  if (f.open(QIODevice::ReadOnly))
    (void)f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
}

// Keeps the most recently used excerpts in `folder` within the bounds,
// `current` always; the rest are removed.
void boundExcerpts(const QString& folder, const QString& current) {
  QFileInfoList excerpts;
  for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("excerpt-*.mp4")},
                                                       QDir::Files | QDir::NoSymLinks))
    if (isExcerptName(f.fileName())) excerpts.append(f);
  std::stable_sort(excerpts.begin(), excerpts.end(), [&](const QFileInfo& a, const QFileInfo& b) {
    const bool aCurrent = a.filePath() == current, bCurrent = b.filePath() == current;
    if (aCurrent != bCurrent) return aCurrent;
    return a.lastRead() > b.lastRead();
  });
  int kept = 0;
  qint64 bytes = 0;
  for (const QFileInfo& f : excerpts) {
    const bool isCurrent = f.filePath() == current;
    if (isCurrent || (kept < kMostKeptExcerpts && bytes + f.size() <= kMostKeptExcerptBytes)) {
      ++kept;
      bytes += f.size();
    } else if (FileSystem::isOwnRegularFile(f.filePath())) {
      QFile::remove(f.filePath());
    }
  }
}

QCoro::Task<Outcome<QUrl>> hostedExcerpt(QUrl url, double from, double to) {
  const QString source = url.toLocalFile();
  const QString folder = AppPaths::privateTemporaryFolder();
  if (!url.isLocalFile() || !QFileInfo(source).isFile() || folder.isEmpty() ||
      !std::isfinite(from) || !std::isfinite(to) || from < 0 || !(to > from))
    co_return failure(kNoExcerpt);
  const QString name =
      QStringLiteral("excerpt-") +
      CacheKey::forParts(
          {CacheKey::keyText(source), QString::number(from, 'g', 17), QString::number(to, 'g', 17)},
          32) +
      QStringLiteral(".mp4");
  const QString path = QDir(folder).filePath(name);
  // What encodes of a killed process left, before this process makes any.
  (void)FileSystem::removeLeftoversOnce(folder, {QStringLiteral("excerpt-*.partial.mp4"),
                                                 isExcerptPartialName, FileSystem::processStart()});
  if (QFileInfo(path).isFile()) {
    markUsed(path);
    boundExcerpts(folder, path);
    co_return QUrl::fromLocalFile(path);
  }
  // Room for the window at its rates, with the proxies' allowance.
  const qint64 bytes = ProxyTranscode::spaceEstimate(std::min(to - from, kLongestSeconds),
                                                     kExcerptBitRate + kExcerptSoundBitRate);
  if (const std::optional<Failure> full = co_await roomFor(folder, bytes)) co_return *full;

  // Planned and written on the pool: both block.
  using Made =
      std::variant<std::monostate, QString, QString>;  // done, set-up failure, encoder's error
  const Made made = co_await QtConcurrent::run([source, path, from, to]() -> Made {
    ProxyTranscode::Rendition rendition;
    rendition.path = path;
    rendition.maxHeight = kExcerptHeight;
    rendition.bitRate = kExcerptBitRate;
    rendition.container = MovieContainer::mp4;
    rendition.ownerOnly = true;
    auto planned = ProxyTranscode::plan(source, {rendition});
    if (std::holds_alternative<ProxyTranscode::Failure>(planned))
      return Made(std::in_place_index<1>, kNoExcerpt);
    ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(std::move(planned));
    const double end = std::min(to, plan.duration);
    const qint64 first = ProxyTranscode::tickOf(from);
    const qint64 last = ProxyTranscode::tickOf(end) - 1;
    if (!(from < plan.duration) || last < first) return Made(std::in_place_index<1>, kNoExcerpt);
    plan.range = ProxyTranscode::TickRange{first, last};
    plan.sound = true;          // the video model hears the window too
    plan.encoder.tune.clear();  // size matters here, not decoding speed
    if (const auto failed = ProxyTranscode::run(plan)) {
      QFile::remove(plan.outputs.front().partialPath);
      QFile::remove(path);
      return Made(std::in_place_index<2>,
                  QStringLiteral("Couldn't write the excerpt: ") + failed->description());
    }
    return Made{};
  });
  if (made.index() == 1) co_return failure(std::get<1>(made));
  if (made.index() == 2) co_return failure(std::get<2>(made));
  markUsed(path);
  boundExcerpts(folder, path);
  co_return QUrl::fromLocalFile(path);
}

}  // namespace

Outcome<StyleReference::ShotMap> readShotMap(const QJsonValue& value, qsizetype measuredShots) {
  if (!value.isObject()) return failure(kUnreadableMap);
  const QJsonObject object = value.toObject();
  const QJsonValue entries = object.value(QStringLiteral("shots"));
  if (!entries.isArray() || entries.toArray().size() > kMostShotEntries)
    return failure(kUnreadableMap);
  for (const QJsonValue& e : entries.toArray())
    if (!e.isObject()) return failure(kUnreadableMap);
  std::optional<StyleReference::ShotMap> map =
      StyleReference::ShotMap::fromJson(JsonReader(object));
  if (!map) return failure(kUnreadableMap);
  QList<StyleReference::ShotMap::Shot> kept;
  for (const StyleReference::ShotMap::Shot& s : map->shots) {
    if (s.index < 0 || !isTime(s.start) || !isTime(s.end)) return failure(kUnreadableMap);
    if (measuredShots > 0 && s.index >= measuredShots) continue;
    kept.append(s);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (a.index != b.index) return a.index < b.index;
    return a.start.value_or(0) < b.start.value_or(0);
  });
  map->shots = std::move(kept);
  return std::move(*map);
}

Services hostedServices() { return Services{&hostedExcerpt, &hostedWatch, &hostedUnderstand}; }

QCoro::Task<Outcome<QUrl>> excerpt(QUrl url, double from, double to) {
  co_return co_await hostedExcerpt(std::move(url), from, to);
}

QCoro::Task<Outcome<WatchAnswer>> watch(Source source, QString question) {
  co_return co_await hostedWatch(std::move(source), std::move(question));
}

QCoro::Task<Outcome<Understood>> understand(Source source, QList<StyleReference::Shot> shots,
                                            std::optional<double> duration) {
  co_return co_await hostedUnderstand(std::move(source), std::move(shots), duration);
}

bool unconfiguredThisSession() { return unconfigured().load(); }
void setUnconfiguredThisSession(bool value) { unconfigured().store(value); }

QCoro::Task<bool> isAvailable() {
  if (unconfigured().load()) co_return false;
  try {
    (void)co_await HostedRoutes::route(HostedRoutes::Service::understanding);
  } catch (...) {
    co_return false;  // signed out, or no route to ask
  }
  co_return true;
}

void setOptions(Options o) { options() = std::move(o); }

}  // namespace ReferenceUnderstanding
