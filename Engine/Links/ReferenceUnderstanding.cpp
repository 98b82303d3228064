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
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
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

QDateTime now() { return options().now ? options().now() : QDateTime::currentDateTimeUtc(); }

// Whether a kept answer is past the age bound.
bool expired(const QFileInfo& file, const QDateTime& at) {
  return file.lastModified().secsTo(at) > qint64(options().cacheMostAge.count());
}

// The kept answers past the age bound go, then the oldest until the rest
// fit in the size bound. Oldest by when they were kept (ties by name).
void boundKeptAnswers(const QString& folder) {
  QFileInfoList kept = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
  std::sort(kept.begin(), kept.end(), [](const QFileInfo& a, const QFileInfo& b) {
    if (a.lastModified() != b.lastModified()) return a.lastModified() < b.lastModified();
    return a.fileName() < b.fileName();
  });
  qint64 total = 0;
  for (const QFileInfo& f : kept) total += f.size();
  const QDateTime at = now();
  for (const QFileInfo& f : kept) {
    if (!expired(f, at) && total <= options().cacheMostBytes) break;
    if (QFile::remove(f.absoluteFilePath())) total -= f.size();
  }
}

std::optional<QJsonObject> keptAnswer(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  if (expired(info, now())) {
    QFile::remove(path);
    return std::nullopt;
  }
  QFile file(path);
  if (file.size() > HostedCall::kJsonMaxBytes || !file.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

// Keeps the cleaned answer, dated by the clock its age is read by, and
// bounds the folder it is kept in.
void keep(const QString& path, const QJsonObject& answer) {
  AtomicFile::WriteOptions o;
  o.ownerOnly = true;
  if (!AtomicFile::write(path, QJsonDocument(answer).toJson(QJsonDocument::Compact), o).ok())
    return;
  QFile kept(path);
  if (kept.open(QIODevice::Append)) kept.setFileTime(now(), QFileDevice::FileModificationTime);
  kept.close();
  boundKeptAnswers(QFileInfo(path).absolutePath());
}

// `text` cut to `most` characters, the last of them "…".
QString cutTo(QString text, qsizetype most) {
  if (text.size() <= most) return text;
  text.truncate(std::max<qsizetype>(0, most - 1));
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  return text.trimmed() + QChar(0x2026);
}

// A service's text as HostedCall::cleanText leaves it, cut to `most`
// characters. cleanText itself cuts at kErrorTextLimit, so a longer text
// goes through it in pieces: line by line (the breaks are kept, blank
// lines dropped), a line in runs of words that come out under that limit,
// split where no tag is open. A tag longer than a piece may leave its tail
// as plain text, never as markup. Linear; stops once `most` is reached.
QString cleanedText(const QString& text, qsizetype most) {
  if (most <= HostedCall::kErrorTextLimit) return cutTo(HostedCall::cleanText(text), most);
  constexpr qsizetype kVisible = HostedCall::kErrorTextLimit * 3 / 4;  // shown characters
  constexpr qsizetype kRaw = HostedCall::kErrorTextLimit * 16;         // characters in all
  QString out;
  bool lineHasText = false;
  bool spaced = true;  // false after a split inside a word: the pieces join as they were
  qsizetype start = 0;
  const auto flush = [&](qsizetype end) {
    const QString piece = HostedCall::cleanText(text.mid(start, end - start));
    if (!piece.isEmpty()) {
      if (lineHasText && spaced) out += u' ';
      out += piece;
      lineHasText = true;
    }
    spaced = true;
    start = end;
  };
  qsizetype visible = 0, lastBreak = -1;
  bool inTag = false;
  for (qsizetype i = 0; i < text.size() && out.size() <= most; ++i) {
    const QChar c = text[i];
    if (c == u'\n') {
      flush(i);
      start = i + 1;
      if (lineHasText) out += u'\n';
      lineHasText = false;
      visible = 0;
      lastBreak = -1;
      inTag = false;
      continue;
    }
    if (inTag) {
      inTag = c != u'>';
    } else if (c == u'<') {
      inTag = true;
    } else {
      ++visible;
      if (c.isSpace()) lastBreak = i;
    }
    if (visible < kVisible && i + 1 - start < kRaw) continue;
    if (lastBreak >= start) {
      flush(lastBreak + 1);
      i = lastBreak;  // rescanned from the break, where no tag is open
      inTag = false;
    } else {
      qsizetype end = i + 1;
      if (end < text.size() && text[end].isLowSurrogate()) {
        ++end;  // a pair stays whole
        ++i;
      }
      flush(end);
      spaced = false;
    }
    visible = 0;
    lastBreak = -1;
  }
  if (out.size() <= most && start < text.size()) flush(text.size());
  while (out.endsWith(u'\n')) out.chop(1);
  return cutTo(std::move(out), most);
}

std::optional<QString> cleanedText(const std::optional<QString>& text, qsizetype most) {
  if (!text) return std::nullopt;
  return cleanedText(*text, most);
}

// Every text of a map the service (or a kept answer) gave, cleaned and cut.
void clean(StyleReference::ShotMap& map) {
  for (StyleReference::ShotMap::Shot& s : map.shots) {
    s.shows = cleanedText(s.shows, kMostShowsCharacters);
    s.camera = cleanedText(s.camera, kMostLabelCharacters);
    s.motion = cleanedText(s.motion, kMostLabelCharacters);
    s.text = cleanedText(s.text, kMostShowsCharacters);
    s.spoken = cleanedText(s.spoken, kMostSpokenCharacters);
    s.role = cleanedText(s.role, kMostLabelCharacters);
  }
  map.structure = cleanedText(map.structure, kMostStructureCharacters);
  map.hook = cleanedText(map.hook, kMostShowsCharacters);
  QStringList words;
  for (const QString& word : map.signature) {
    if (words.size() >= kMostSignatureWords) break;
    const QString plain = cleanedText(word, kMostLabelCharacters);
    if (!plain.isEmpty()) words.append(plain);
  }
  map.signature = words;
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

// The folder is bounded once a run before its first answer is read, so
// answers kept before the bounds (or by an earlier run) don't outlive them
// while every question is answered from the folder.
void boundOnceARun(const QString& folder) {
  static QSet<QString> bounded;  // main thread
  if (bounded.contains(folder)) return;
  bounded.insert(folder);
  boundKeptAnswers(folder);
}

QCoro::Task<Outcome<Answer>> answerFor(QString kept, Source source, QJsonObject body) {
  boundOnceARun(QFileInfo(kept).absolutePath());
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
  if (!answer->fromKept) keep(kept, QJsonObject{{QStringLiteral("shotMap"), map->toJson()}});
  co_return Understood{map.take(), answer->cached()};
}

QCoro::Task<Outcome<WatchAnswer>> hostedWatch(Source source, QString question) {
  const QString kept = cachePath(source, QStringLiteral("watch"), question);
  const Outcome<Answer> answer = co_await answerFor(
      kept, std::move(source),
      {{QStringLiteral("mode"), QStringLiteral("watch")}, {QStringLiteral("question"), question}});
  if (!answer) co_return answer.error();
  const QJsonValue said = answer->body.value(QStringLiteral("assessment"));
  const QString assessment =
      said.isString() ? cleanedText(said.toString(), kMostAssessmentCharacters) : QString();
  if (assessment.isEmpty()) co_return failure(kNoAssessment);
  const QJsonValue given = answer->body.value(QStringLiteral("status"));
  const QString status =
      given.isString() ? cleanedText(given.toString(), kMostLabelCharacters) : QString();
  if (!answer->fromKept)
    keep(kept, QJsonObject{{QStringLiteral("status"), status},
                           {QStringLiteral("assessment"), assessment}});
  co_return WatchAnswer{status, assessment, answer->cached()};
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
  const Made made = co_await Workers::movieReads().run([source, path, from, to]() -> Made {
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
  clean(*map);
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
