#include "Engine/Project/RecentProjects.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <cmath>

const QString RecentProjects::kDefaultsKey = QStringLiteral("qor.recentProjects");

namespace {

QString posterFolder() { return AppPaths::dataFolder(QStringLiteral("project-thumbs")); }

constexpr double kPosterOffsetSeconds = 0.2;
constexpr int kPosterTimescale = 600;
constexpr int kPosterBox = 320;

// FNV-1a over the UTF-8 path: stable between runs, so the cache survives.
quint64 pathHash(const QString& path) {
  quint64 h = 14695981039346656037ull;
  for (const char c : path.toUtf8()) {
    h ^= quint8(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::optional<QString> existingLocalPath(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) url = QUrl(QStringLiteral("file://") + text, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

// "qor.posterCache": the cache's writes, one at a time. The grab before runs
// where the poster was asked for and may wait on a hung drive; the write is
// joined at the stop, so SIGTERM never leaves a half-written temporary of
// it. A write still queued then ends at once, its future finished.
WorkerPool& cacheWrites() {
  static WorkerPool& pool = Workers::named(QStringLiteral("qor.posterCache"), 1,
                                           QThread::InheritPriority, WorkerPool::Queued::run);
  return pool;
}

QImage readPoster(const QString& projectPath, const RecentProjects::FrameGrabber& grab) {
  const QString cache = RecentProjects::posterCacheFile(projectPath);
  if (QImage cached(cache); !cached.isNull()) return cached;

  QFile file(projectPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  if (!doc.isObject()) return {};
  const auto source = RecentProjects::posterSource(doc.object());
  if (!source) return {};
  const QImage frame = grab(source->mediaPath, source->seconds);
  if (frame.isNull()) return {};
  // A failed cache write only costs a new extraction. Through AtomicFile:
  // owner-only like every file of the data folder, and never half written.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  if (buffer.open(QIODevice::WriteOnly) && frame.save(&buffer, "JPG", 70)) {
    WorkerPool& writes = cacheWrites();
    writes
        .run([&writes, cache, jpeg] {
          if (!writes.stopped()) AtomicFile::write(cache, jpeg, {/*ownerOnly*/ true});
        })
        .waitForFinished();
  }
  return frame;
}

}  // namespace

RecentProjects::RecentProjects(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
  load();
}

RecentProjects& RecentProjects::shared() {
  static RecentProjects* instance = new RecentProjects(UserDefaults::standard());
  return *instance;
}

QString RecentProjects::standardized(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QDateTime RecentProjects::distantPast() {
  return QDateTime(QDate(-9999, 1, 1), QTime(0, 0), Qt::UTC);
}

void RecentProjects::setEntries(QList<Entry> entries) {
  emit entriesAboutToChange();
  entries_ = std::move(entries);
  emit entriesChanged();
}

void RecentProjects::remember(const QString& path) {
  const QString standard = standardized(path);
  QList<Entry> next = entries_;
  next.removeIf([&](const Entry& e) { return standardized(e.path) == standard; });
  next.prepend({standard, QDateTime::currentDateTimeUtc()});
  while (next.size() > kMaxEntries) next.removeLast();
  setEntries(std::move(next));
  persist();
}

void RecentProjects::forget(const QString& path) {
  const QString standard = standardized(path);
  QList<Entry> next = entries_;
  next.removeIf([&](const Entry& e) { return standardized(e.path) == standard; });
  setEntries(std::move(next));
  persist();
}

void RecentProjects::prune() {
  QList<Entry> kept;
  for (const Entry& e : entries_)
    if (QFileInfo::exists(e.path)) kept.append(e);
  if (kept.size() == entries_.size()) return;
  setEntries(std::move(kept));
  persist();
}

void RecentProjects::persist() {
  QJsonArray stored;
  for (const Entry& e : entries_)
    stored.append(
        QJsonObject{{"path", e.path}, {"at", double(e.openedAt.toMSecsSinceEpoch()) / 1000.0}});
  defaults_.setData(kDefaultsKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

void RecentProjects::load() {
  const QJsonDocument doc = QJsonDocument::fromJson(defaults_.data(kDefaultsKey));
  if (!doc.isArray()) return;
  const QJsonArray stored = doc.array();
  for (const QJsonValue& v : stored)
    if (!v.isObject()) return;  // not an array of dictionaries: the list stays empty
  QList<Entry> loaded;
  for (const QJsonValue& v : stored) {
    const QJsonObject o = v.toObject();
    if (!o.value(u"path").isString()) continue;
    const QString path = o.value(u"path").toString();
    if (!QFileInfo::exists(path)) continue;
    const QJsonValue at = o.value(u"at");
    const QDateTime openedAt =
        at.isDouble()
            ? QDateTime::fromMSecsSinceEpoch(qint64(std::llround(at.toDouble() * 1000.0)), Qt::UTC)
            : distantPast();
    loaded.append({standardized(path), openedAt});
  }
  if (!loaded.isEmpty()) setEntries(std::move(loaded));
}

std::optional<RecentProjects::PosterSource> RecentProjects::posterSource(
    const QJsonObject& projectFile) {
  const QJsonValue stateValue = projectFile.value(u"state");
  if (!stateValue.isObject()) return std::nullopt;
  const QJsonObject state = stateValue.toObject();

  auto objectsOf = [&state](QStringView key) {
    QList<QJsonObject> out;
    const QJsonValue v = state.value(key);
    if (!v.isArray()) return out;
    for (const QJsonValue& item : v.toArray()) {
      if (!item.isObject()) return QList<QJsonObject>{};
      out.append(item.toObject());
    }
    return out;
  };
  auto number = [](const QJsonObject& o, QStringView key) -> std::optional<double> {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
  };

  const QList<QJsonObject> clips = objectsOf(u"clips");
  std::optional<QJsonObject> chosen;
  for (const QJsonObject& clip : clips)
    if (!chosen ||
        number(clip, u"timelineStart").value_or(0) < number(*chosen, u"timelineStart").value_or(0))
      chosen = clip;

  QString text;
  if (chosen && chosen->value(u"sourceURL").isString()) {
    text = chosen->value(u"sourceURL").toString();
  } else {
    const QList<QJsonObject> library = objectsOf(u"library");
    if (library.isEmpty() || !library.first().value(u"url").isString()) return std::nullopt;
    text = library.first().value(u"url").toString();
  }
  const auto path = existingLocalPath(text);
  if (!path) return std::nullopt;
  const double start = chosen ? number(*chosen, u"sourceStart").value_or(0) : 0;
  const double seconds =
      std::round((start + kPosterOffsetSeconds) * kPosterTimescale) / kPosterTimescale;
  return PosterSource{*path, seconds};
}

QString RecentProjects::posterCacheFile(const QString& projectPath) {
  const quint64 h = pathHash(projectPath);
  // The absolute value of the hash read as a signed 64-bit number.
  const quint64 magnitude = (h >> 63) ? (~h + 1) : h;
  return posterFolder() + QLatin1Char('/') + QString::number(magnitude) + QStringLiteral(".jpg");
}

void RecentProjects::sweepLeftovers() {
  (void)FileSystem::removeLeftovers(
      posterFolder(),
      {QStringLiteral(".qor-save-*"), AtomicFile::isTemporaryName, FileSystem::processStart()});
}

QImage RecentProjects::grabPosterFrame(const QString& mediaPath, double seconds) {
  // The nearest frame, turned as the file asks, within 320 × 320.
  auto frame = StillFrame::frame(mediaPath, seconds, QSize(kPosterBox, kPosterBox));
  if (!frame) return {};
  return frame.take();
}

QFuture<QImage> RecentProjects::poster(const QString& projectPath, FrameGrabber grab) {
  return QtConcurrent::run(
      [path = projectPath, grab = std::move(grab)] { return readPoster(path, grab); });
}
