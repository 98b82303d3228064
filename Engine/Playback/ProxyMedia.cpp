#include "Engine/Playback/ProxyMedia.h"

#include "Engine/Project/DiskGuard.h"
#include "Platform/AppPaths.h"
#include "Platform/CacheKey.h"
#include "Platform/FileSystem.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/MediaVolume.h"
#include "Platform/Uptime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

constexpr double kFullAbovePixels = 2200;
constexpr double kFullAboveMbps = 45;
constexpr double kExternalAboveMbps = 20;

// What ProxyTranscode names a rendition while it writes it.
bool isPartialName(const QString& name) {
  return name.endsWith(QLatin1String(".partial.mov")) ||
         name.endsWith(QLatin1String(".partial.mp4"));
}

QString logName(const QUrl& source) { return QFileInfo(source.toLocalFile()).fileName(); }

}  // namespace

// ---- decision

ProxyMedia::Decision ProxyMedia::decide(const Facts& f) {
  Decision d;
  const int longSide = std::max(f.natural.width(), f.natural.height());
  const double mbps = f.bitsPerSecond / 1'000'000;
  d.full = longSide > kFullAbovePixels || mbps > kFullAboveMbps ||
           (f.external.value_or(false) && mbps > kExternalAboveMbps);
  d.half = d.full || longSide > kHalfAbove;
  return d;
}

std::optional<ProxyMedia::Facts> ProxyMedia::factsOf(const QString& path) {
  const MediaResult<AssetProperties>& loaded = AssetCache::asset(QUrl::fromLocalFile(path))->load();
  if (!loaded) return std::nullopt;
  const AssetProperties& p = loaded.value();
  const auto track = std::find_if(p.tracks.begin(), p.tracks.end(),
                                  [](const AssetTrack& t) { return t.type == MediaType::video; });
  if (track == p.tracks.end()) return std::nullopt;
  Facts f;
  f.natural = track->naturalSize;
  if (track->bitRate > 0) {
    f.bitsPerSecond = double(track->bitRate);
  } else {
    const double duration = p.info.durationValid     ? p.info.duration
                            : p.duration.isNumeric() ? p.duration.seconds()
                                                     : 0;
    if (duration > 0) f.bitsPerSecond = double(p.info.fileSize) * 8 / duration;
  }
  f.external = MediaVolume::isExternal(path);
  return f;
}

// ---- the service

ProxyMedia& ProxyMedia::shared() {
  // Never destroyed; its worker stops with the application object, so no
  // transcode runs while the process tears down its statics.
  static auto* service = [] {
    auto* made = new ProxyMedia();
    Workers::stopWithApplication(made->pool_);
    return made;
  }();
  return *service;
}

ProxyMedia::ProxyMedia() : ProxyMedia(Options{}) {}

ProxyMedia::ProxyMedia(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  directory_ = options_.directory.isEmpty() ? AppPaths::dataRoot() + QStringLiteral("/proxies")
                                            : QDir::cleanPath(options_.directory);
  if (!options_.uptime) options_.uptime = &Uptime::now;
  if (!options_.facts) options_.facts = &ProxyMedia::factsOf;
  if (!options_.freeBytes) options_.freeBytes = &DiskGuard::availableBytes;
  if (!options_.transcode) options_.transcode = &ProxyTranscode::run;
  if (options_.threads <= 0) options_.threads = codecThreads();
}

ProxyMedia::~ProxyMedia() { stopWork(); }

int ProxyMedia::codecThreads() { return std::clamp(QThread::idealThreadCount() / 2, 1, 2); }

void ProxyMedia::stopWork() {
  pool_.stop();  // raises stop_
}

double ProxyMedia::now() const { return options_.uptime(); }

bool ProxyMedia::isWorking() const {
  std::lock_guard g(mutex_);
  return workerRunning_;
}

// ---- names and lookup

std::optional<QString> ProxyMedia::key(const QUrl& source) {
  if (!source.isLocalFile()) return std::nullopt;
  const QString path = source.toLocalFile();
  QFileInfo info(path);
  info.setCaching(false);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  const qint64 modified = info.lastModified().toMSecsSinceEpoch() / 1000;
  const QString text = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                       QString::number(modified);
  return CacheKey::forParts({text}, 24);
}

std::optional<QUrl> ProxyMedia::proxyURL(const QUrl& source) const {
  const auto k = key(source);
  if (!k) return std::nullopt;
  return QUrl::fromLocalFile(directory_ + QLatin1Char('/') + *k + QStringLiteral(".mov"));
}

std::optional<QUrl> ProxyMedia::halfProxyURL(const QUrl& source) const {
  const auto k = key(source);
  if (!k) return std::nullopt;
  return QUrl::fromLocalFile(directory_ + QLatin1Char('/') + *k + QStringLiteral(".half.mov"));
}

ProxyMedia::Found ProxyMedia::proxies(const QUrl& source) {
  Found known;
  {
    std::lock_guard g(mutex_);
    if (const auto it = ready_.constFind(source); it != ready_.cend()) known.full = it.value();
    if (const auto it = halfReady_.constFind(source); it != halfReady_.cend())
      known.half = it.value();
    if (!known.full && !known.half) {
      if (checked_.contains(source)) return {};
      checked_.insert(source);
    }
  }
  auto exists = [](const std::optional<QUrl>& u) { return u && QFile::exists(u->toLocalFile()); };
  if (known.full || known.half) {
    Found out;
    if (exists(known.full)) out.full = known.full;
    if (exists(known.half)) out.half = known.half;
    if ((known.full && !out.full) || (known.half && !out.half)) {
      std::lock_guard g(mutex_);
      if (known.full && !out.full && ready_.value(source) == *known.full) ready_.remove(source);
      if (known.half && !out.half && halfReady_.value(source) == *known.half)
        halfReady_.remove(source);
      decided_.remove(source);
    }
    return out;
  }
  // First look in this run: a proxy made in an earlier one?
  forgetOldColourOnce();
  const auto k = key(source);
  if (!k) return {};
  Found found;
  const QString base = directory_ + QLatin1Char('/') + *k;
  if (QFile::exists(base + QStringLiteral(".mov")))
    found.full = QUrl::fromLocalFile(base + QStringLiteral(".mov"));
  if (QFile::exists(base + QStringLiteral(".half.mov")))
    found.half = QUrl::fromLocalFile(base + QStringLiteral(".half.mov"));
  if (found.full || found.half) {
    std::lock_guard g(mutex_);
    if (found.full) ready_.insert(source, *found.full);
    if (found.half) halfReady_.insert(source, *found.half);
  }
  return found;
}

std::optional<QUrl> ProxyMedia::smallProxy(const QUrl& source) {
  const Found f = proxies(source);
  return f.half ? f.half : f.full;
}

// ---- the queue

void ProxyMedia::ensure(const ProjectState& state) {
  QList<QUrl> candidates;
  QSet<QUrl> seen;
  QList<const VideoClip*> clips;
  for (const VideoClip& c : state.clips) clips.append(&c);
  std::stable_sort(clips.begin(), clips.end(), [](const VideoClip* a, const VideoClip* b) {
    return a->timelineStart < b->timelineStart;
  });
  auto take = [&](const QUrl& url) {
    if (url.isLocalFile() && !seen.contains(url)) {
      seen.insert(url);
      candidates.append(url);
    }
  };
  for (const VideoClip* c : clips) take(c->sourceURL);
  for (const MediaAsset& a : state.library)
    if (a.hasVideo && !a.isImage) take(a.url);
  if (candidates.isEmpty()) return;

  qint64 queued = -1;
  {
    std::lock_guard g(mutex_);
    const double t = now();
    const qsizetype before = queue_.size();
    for (const QUrl& url : candidates) {
      if (ready_.contains(url) || halfReady_.contains(url) || decided_.contains(url) ||
          queue_.contains(url) || inWork_ == url)
        continue;
      if (const auto f = failedAt_.constFind(url);
          f != failedAt_.cend() && t - f.value() < kRetrySeconds)
        continue;
      queue_.append(url);
    }
    if (queue_.size() > before) queued = queue_.size();
  }
  if (queued < 0) return;
  setRemaining(queued);
  startWorkerIfNeeded();
}

void ProxyMedia::startWorkerIfNeeded() {
  {
    std::lock_guard g(mutex_);
    if (workerRunning_) return;
    workerRunning_ = true;
  }
  pool_.start([this] { drain(); });
}

void ProxyMedia::drain() {
  ProxyTranscode::lowerThreadPriority();
  AppPaths::makeFolder(directory_);
  QSet<QString> keep;
  {
    std::lock_guard g(mutex_);
    for (const QUrl& u : std::as_const(ready_)) keep.insert(u.toLocalFile());
    for (const QUrl& u : std::as_const(halfReady_)) keep.insert(u.toLocalFile());
  }
  forgetOldColourOnce();
  prune(directory_, keep, options_.folderLimit);
  for (;;) {
    QUrl source;
    qint64 left = 0;
    {
      std::lock_guard g(mutex_);
      inWork_.reset();
      if (queue_.isEmpty() || stop_.isCancelled()) {
        workerRunning_ = false;
        return;
      }
      source = queue_.takeFirst();
      inWork_ = source;
      left = queue_.size();
    }
    QMetaObject::invokeMethod(
        this, [this, left] { setRemaining(left); }, Qt::QueuedConnection);
    handle(source);
  }
}

void ProxyMedia::handle(const QUrl& source) {
  // A source that kept failing is tried again only once it has changed.
  std::optional<Failures> failed;
  {
    std::lock_guard g(mutex_);
    if (const auto it = failures_.constFind(source);
        it != failures_.cend() && it->count >= kMaxFailures)
      failed = it.value();
  }
  const std::optional<QString> k = key(source);
  if (failed) {
    std::lock_guard g(mutex_);
    if (k && *k == failed->key) {
      failedAt_.insert(source, now());
      return;
    }
    failures_.remove(source);
  }

  const Found existing = proxies(source);
  if (existing.full || existing.half) return;

  const auto facts = options_.facts(source.toLocalFile());
  const Decision decision = facts ? decide(*facts) : Decision{};
  {
    std::lock_guard g(mutex_);
    decided_.insert(source, decision);
  }
  if (!(decision.full || decision.half) || !k) return;

  const QString name = logName(source);
  QMetaObject::invokeMethod(
      this,
      [this, name] {
        setCurrent(Job{name, 0});
      },
      Qt::QueuedConnection);
  const std::optional<Failure> failure = make(source, *k, decision);
  if (!failure) {
    const QString base = directory_ + QLatin1Char('/') + *k;
    const bool full = QFile::exists(base + QStringLiteral(".mov"));
    const bool half = QFile::exists(base + QStringLiteral(".half.mov"));
    {
      std::lock_guard g(mutex_);
      if (full) ready_.insert(source, QUrl::fromLocalFile(base + QStringLiteral(".mov")));
      if (half) halfReady_.insert(source, QUrl::fromLocalFile(base + QStringLiteral(".half.mov")));
      checked_.remove(source);
      decided_.remove(source);
      failures_.remove(source);
      failedAt_.remove(source);
    }
    Log::line(QStringLiteral("proxy"), QStringLiteral("ready ") + name);
    emit proxyReady(source);
  } else {
    {
      std::lock_guard g(mutex_);
      failedAt_.insert(source, now());
      decided_.remove(source);
      Failures& f = failures_[source];
      if (f.key != *k) f = Failures{0, *k};
      ++f.count;
    }
    Log::line(QStringLiteral("proxy"),
              QStringLiteral("failed ") + name + QStringLiteral(": ") + failure->description());
  }
  QMetaObject::invokeMethod(
      this, [this] { setCurrent(std::nullopt); }, Qt::QueuedConnection);
}

std::optional<ProxyMedia::Failure> ProxyMedia::make(const QUrl& source, const QString& k,
                                                    Decision decision) {
  const QString base = directory_ + QLatin1Char('/') + k;
  QList<ProxyTranscode::Rendition> renditions;
  if (decision.full)
    renditions.append({base + QStringLiteral(".mov"), ProxyTranscode::kFullLongSide});
  if (decision.half)
    renditions.append({base + QStringLiteral(".half.mov"), ProxyTranscode::kHalfLongSide});
  auto planned = ProxyTranscode::plan(source.toLocalFile(), renditions);
  if (const auto* f = std::get_if<Failure>(&planned)) return *f;
  ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(planned);
  // A half rendition no smaller than the full one is not worth a file.
  if (plan.outputs.size() == 2 && plan.outputs[1].size == plan.outputs[0].size) {
    plan.spaceEstimate -= ProxyTranscode::spaceEstimate(plan.duration, plan.outputs[1].bitRate);
    plan.outputs.removeLast();
  }
  Log::line(QStringLiteral("proxy"), plan.startLine());
  if (const auto free = options_.freeBytes(directory_);
      free && *free - plan.spaceEstimate <= kDiskMargin)
    return Failure{Failure::Kind::lowDisk, {}};

  ProxyMediaPacing pacing = options_.pacing;
  const CancelFlag stop = stop_;
  pacing.stop = [stop] { return stop.isCancelled(); };
  const QString name = logName(source);
  ProxyMediaPacing::Progress progress(pacing, [this, name](double fraction) {
    QMetaObject::invokeMethod(
        this,
        [this, name, fraction] {
          if (current_ && current_->name == name) setCurrent(Job{name, fraction});
        },
        Qt::QueuedConnection);
  });
  ProxyTranscode::Hooks hooks;
  hooks.beforeFrame = [&pacing] { pacing.beforeFrame(); };
  hooks.progress = [&progress](double f) { progress(f); };
  hooks.cancel = stop_;
  hooks.threads = options_.threads;
  return options_.transcode(plan, hooks);
}

void ProxyMedia::setCurrent(std::optional<Job> job) {
  if (current_ == job) return;
  current_ = std::move(job);
  emit currentChanged();
}

void ProxyMedia::setRemaining(qint64 n) {
  if (remaining_ == n) return;
  remaining_ = n;
  emit remainingChanged();
}

// ---- the folder

void ProxyMedia::forgetOldColourOnce() {
  std::call_once(colourChecked_, [this] { forgetProxiesOfOldColour(directory_); });
}

QStringList ProxyMedia::forgetProxiesOfOldColour(const QString& directory) {
  QDir dir(directory);
  const QString mark = dir.filePath(QLatin1String(kColourMark));
  if (!dir.exists() || QFile::exists(mark)) return {};
  QStringList removed;
  for (const QFileInfo& e : dir.entryInfoList({QStringLiteral("*.mov")}, QDir::Files))
    if (QFile::remove(e.absoluteFilePath())) removed.append(e.absoluteFilePath());
  QFile file(mark);
  if (file.open(QIODevice::WriteOnly)) file.close();
  return removed;
}

void ProxyMedia::prune(const QString& directory, const QSet<QString>& keep, qint64 limit) {
  QDir dir(directory);
  if (!dir.exists()) return;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  struct Entry {
    QString path;
    qint64 size;
    qint64 modified;  // ms since 1970; the distant past when unknown
  };
  QList<Entry> listed;
  qint64 total = 0;
  for (const QFileInfo& e : entries) {
    if (e.fileName() == QLatin1String(kColourMark)) continue;  // nothing to free, and kept
    if (isPartialName(e.fileName())) {
      QFile::remove(e.absoluteFilePath());
      continue;
    }
    const QDateTime modified = e.lastModified();
    listed.append(
        {e.absoluteFilePath(), std::max<qint64>(0, e.size()),
         modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min()});
    total += listed.back().size;
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  for (const Entry& e : listed) {
    if (total <= limit) break;
    if (keep.contains(e.path)) continue;
    QFile::remove(e.path);
    total -= e.size;
  }
}

QStringList ProxyMedia::sweepPartials(const QString& directory) {
  return FileSystem::removeLeftovers(directory, {QStringLiteral("*.partial.*"), isPartialName, {}});
}
