#include "Engine/Footage/VisualIndex.h"

#include "Engine/Footage/VisualEmbedder.h"
#include "Engine/Footage/VisualIndexPlan.h"
#include "Engine/Footage/VisualModels.h"
#include "Platform/AppPaths.h"
#include "Platform/CacheKey.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace {

const QString kLog = QStringLiteral("visual-index");

class ReaderFrames : public VisualIndex::Frames {
 public:
  explicit ReaderFrames(ThumbnailReader reader) : reader_(std::move(reader)) {}
  QImage frame(double seconds, double tolerance, QSize box) override {
    auto image = reader_.frame(seconds, tolerance, box);
    return image ? image.take() : QImage();
  }

 private:
  ThumbnailReader reader_;
};

VisualIndex::Probe probeFile(const QString& path) {
  VisualIndex::Probe p;
  const MediaResult<AssetProperties>& loaded = AssetCache::asset(QUrl::fromLocalFile(path))->load();
  if (!loaded) return p;
  const AssetProperties& props = loaded.value();
  if (props.info.durationValid)
    p.duration = props.info.duration;
  else if (props.duration.isNumeric())
    p.duration = props.duration.seconds();
  p.hasVideo = std::any_of(props.tracks.begin(), props.tracks.end(),
                           [](const AssetTrack& t) { return t.type == MediaType::video; });
  return p;
}

std::unique_ptr<VisualIndex::Frames> openFrames(const QString& path, CancelFlag stop) {
  ThumbnailReader::Options options;
  options.cancel = std::move(stop);
  auto reader = ThumbnailReader::open(path, options);
  if (!reader) return nullptr;
  return std::make_unique<ReaderFrames>(reader.take());
}

QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

}  // namespace

VisualIndex::Services VisualIndex::defaultServices() {
  Services s;
  s.isInstalled = &VisualModels::isInstalled;
  s.downloadProgress = &VisualModels::downloadProgress;
  s.install = &VisualModels::install;
  s.knownFailure = &VisualModels::knownFailure;
  s.warm = &VisualModels::warm;
  s.embed = &VisualEmbedder::embedImages;
  s.probe = &probeFile;
  s.open = &openFrames;
  s.yield = PlaybackYield::playerAndTouch(kTouchQuiet);
  return s;
}

namespace {

std::optional<VisualIndex::Services>& preparedServices() {
  static std::optional<VisualIndex::Services> prepared;
  return prepared;
}

}  // namespace

void VisualIndex::prepareShared(Services services) { preparedServices() = std::move(services); }

VisualIndex& VisualIndex::shared() {
  // Never destroyed; its worker stops with the application object, so no
  // decode runs while the process tears down its statics.
  static auto* index = [] {
    auto* made = new VisualIndex(preparedServices().value_or(defaultServices()));
    // Its status lives on the main thread even when a search on a worker
    // is the first to ask for it.
    if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
    Workers::stopWithApplication(made->thread_);
    return made;
  }();
  return *index;
}

VisualIndex::VisualIndex(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // A service left empty is the real one.
  if (!services_.isInstalled) services_.isInstalled = &VisualModels::isInstalled;
  if (!services_.downloadProgress) services_.downloadProgress = &VisualModels::downloadProgress;
  // The models' remembered failure belongs to their real install only.
  if (!services_.knownFailure)
    services_.knownFailure = services_.install
                                 ? std::function([] { return std::optional<QString>(); })
                                 : std::function(&VisualModels::knownFailure);
  if (!services_.install) services_.install = &VisualModels::install;
  if (!services_.warm) services_.warm = &VisualModels::warm;
  if (!services_.embed) services_.embed = &VisualEmbedder::embedImages;
  if (!services_.probe) services_.probe = &probeFile;
  if (!services_.open) services_.open = &openFrames;
  services_.directory = services_.directory.isEmpty()
                            ? AppPaths::dataFolder(QStringLiteral("visual-index"))
                            : QDir::cleanPath(services_.directory);
  AppPaths::makeFolder(services_.directory);
  poller_.setParent(this);  // moves with the index
  poller_.setInterval(int(services_.progressInterval.count()));
  connect(&poller_, &QTimer::timeout, this,
          [this] { setStatus(Status::installing(services_.downloadProgress().value_or(0))); });
}

VisualIndex::~VisualIndex() { stopWork(); }

void VisualIndex::stopWork() {
  thread_.stop();  // raises stop_
}

bool VisualIndex::isWorking() const {
  QMutexLocker lock(&queueMutex_);
  return working_;
}

qsizetype VisualIndex::cached() const {
  QMutexLocker lock(&memoryMutex_);
  return memory_.size();
}

QString VisualIndex::sidecarPath(const QUrl& url) const {
  AppPaths::makeFolder(services_.directory);
  return services_.directory + QLatin1Char('/') + CacheKey::forFile(pathOf(url)) +
         QStringLiteral(".kvix");
}

QUrl VisualIndex::sidecarURL(const QUrl& url) {
  return QUrl::fromLocalFile(shared().sidecarPath(url));
}

// ---- the queue

void VisualIndex::enqueue(const QList<QUrl>& urls) { enqueue(urls, false); }

void VisualIndex::enqueue(const QList<QUrl>& urls, bool skipKnown) {
  if (stop_.isCancelled()) return;
  {
    QMutexLocker lock(&queueMutex_);
    for (const QUrl& url : urls) {
      const QString path = pathOf(url);
      if (path.isEmpty() || queued_.contains(path)) continue;
      if (skipKnown && known_.contains(path)) continue;
      if (!QFileInfo(path).isFile()) continue;
      if (QFile::exists(sidecarPath(url))) {
        known_.insert(path);
        continue;
      }
      queued_.insert(path);
      queue_.append(url);
    }
  }
  startWorkerIfNeeded();
}

void VisualIndex::ensure(const ProjectState& state) {
  Q_ASSERT(thread() == QThread::currentThread());
  QList<QUrl> urls;
  QSet<QUrl> seen;
  auto take = [&](const QUrl& url) {
    if (seen.contains(url)) return;
    seen.insert(url);
    urls.append(url);
  };
  QList<const VideoClip*> clips;
  for (const VideoClip& c : state.clips) clips.append(&c);
  std::stable_sort(clips.begin(), clips.end(), [](const VideoClip* a, const VideoClip* b) {
    return a->timelineStart < b->timelineStart;
  });
  for (const VideoClip* c : clips) take(c->sourceURL);
  for (const MediaAsset& a : state.library)
    if (a.hasVideo && !a.isImage) take(a.url);
  enqueue(urls, true);
  if (!urls.isEmpty()) services_.warm();
}

void VisualIndex::startWorkerIfNeeded() {
  QMutexLocker lock(&queueMutex_);
  if (working_ || queue_.isEmpty() || stop_.isCancelled()) return;
  working_ = true;
  thread_.start([this] { drain(); });
}

// ---- the worker

void VisualIndex::post(std::function<void()> onMain) {
  QMetaObject::invokeMethod(this, std::move(onMain), Qt::QueuedConnection);
}

void VisualIndex::setStatus(const Status& status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

void VisualIndex::drain() {
  if (!services_.isInstalled()) {
    std::optional<QString> failure = services_.knownFailure();
    if (!failure) {
      post([this] {
        setStatus(Status::installing(0));
        poller_.start();
      });
      failure = failureOf(services_.install);
    }
    if (failure) {
      post([this, message = *failure] {
        poller_.stop();
        setStatus(Status::failed(message));
      });
      QMutexLocker lock(&queueMutex_);
      // A later ensure() asks again; the models try once per cause, and the
      // same reason is logged once.
      if (lastFailure_ != *failure)
        Log::line(kLog, QStringLiteral("models not installed: ") + *failure);
      lastFailure_ = *failure;
      queue_.clear();
      queued_.clear();
      working_ = false;
      return;
    }
    post([this] { poller_.stop(); });
  }
  for (;;) {
    QUrl url;
    int remaining = 0;
    {
      // Found empty and cleared in one hold: a file queued meanwhile starts
      // a new worker.
      QMutexLocker lock(&queueMutex_);
      if (queue_.isEmpty() || stop_.isCancelled()) {
        working_ = false;
        post([this] { setStatus(Status::idle()); });
        return;
      }
      url = queue_.takeFirst();
      remaining = int(queue_.size());
    }
    post([this, remaining] { setStatus(Status::indexing(remaining + 1)); });
    const Built built = build(url);
    if (built != Built::failed)
      post([this] {
        ++epoch_;
        emit epochChanged(epoch_);
      });
    QMutexLocker lock(&queueMutex_);
    queued_.remove(pathOf(url));
    if (built == Built::written) known_.insert(pathOf(url));
  }
}

VisualIndex::Built VisualIndex::build(const QUrl& url) {
  const QString path = pathOf(url);
  const QString sidecar = sidecarPath(url);
  auto nothing = [&](float interval, float duration) {
    // Marks the file done: a sidecar of no frames.
    FileIndex none;
    none.interval = interval;
    none.duration = duration;
    if (const auto error = VisualIndexFile::write(none, sidecar)) {
      Log::line(kLog, *error);
      return Built::nothing;
    }
    return Built::written;
  };
  const Probe probe = services_.probe(path);
  if (!probe.duration || !(*probe.duration > VisualIndexPlan::kShortest) || !probe.hasVideo)
    return nothing(0, float(probe.duration.value_or(0)));
  const double seconds = *probe.duration;
  const VisualIndexPlan::Plan plan = VisualIndexPlan::plan(seconds);
  std::unique_ptr<Frames> frames = services_.open(path, stop_);
  if (!frames) return nothing(float(plan.interval), float(seconds));

  FileIndex index;
  index.interval = float(plan.interval);
  index.duration = float(seconds);
  index.vectors.reserve(size_t(plan.times.size()) * FileIndex::kDimension);
  QList<double> batchTimes;
  QList<QImage> batch;
  auto flush = [&]() -> bool {
    if (batch.isEmpty()) return true;
    std::vector<std::vector<float>> vectors;
    try {
      vectors = services_.embed(batch);
    } catch (const VisualSearchError& e) {
      Log::line(kLog, QFileInfo(path).fileName() + QStringLiteral(": ") + e.description());
      return false;
    } catch (const std::exception& e) {
      Log::line(kLog,
                QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
      return false;
    }
    if (vectors.size() != size_t(batch.size())) return false;
    for (const std::vector<float>& v : vectors)
      if (v.size() != size_t(FileIndex::kDimension)) return false;
    for (qsizetype i = 0; i < batch.size(); ++i) {
      index.times.push_back(float(batchTimes[i]));
      index.vectors.insert(index.vectors.end(), vectors[size_t(i)].begin(),
                           vectors[size_t(i)].end());
    }
    batch.clear();
    batchTimes.clear();
    return true;
  };
  const double tolerance = VisualIndexPlan::tolerance(plan.interval);
  for (double t : plan.times) {
    if (!services_.yield.block(stop_)) return Built::failed;
    QImage image = frames->frame(t, tolerance, QSize(kBox, kBox));
    if (stop_.isCancelled()) return Built::failed;
    if (image.isNull()) continue;
    batchTimes.append(t);
    batch.append(std::move(image));
    if (batch.size() == kBatch && !flush()) return Built::failed;
  }
  if (!flush()) return Built::failed;
  if (index.times.empty()) return nothing(index.interval, index.duration);
  if (const auto error = VisualIndexFile::write(index, sidecar)) {
    Log::line(kLog, *error);
    return Built::failed;
  }
  return Built::written;
}

// ---- reading

void VisualIndex::setAside(const QString& sidecar) {
  const QString aside = sidecar + QStringLiteral(".damaged");
  QFile::remove(aside);
  if (!QFile::rename(sidecar, aside)) QFile::remove(sidecar);
}

std::shared_ptr<const VisualIndex::FileIndex> VisualIndex::index(const QUrl& url) {
  const QString key = sidecarPath(url);
  {
    QMutexLocker lock(&memoryMutex_);
    if (const auto it = memory_.constFind(key); it != memory_.cend()) return it.value();
  }
  QFile file(key);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  file.close();
  VisualIndexFile::Decoded decoded = VisualIndexFile::decode(bytes);
  switch (decoded.kind) {
    case VisualIndexFile::Decoded::Kind::empty:
      return nullptr;
    case VisualIndexFile::Decoded::Kind::damaged: {
      Log::line(kLog, QStringLiteral("set aside a damaged index of ") +
                          QFileInfo(pathOf(url)).fileName());
      setAside(key);
      {
        QMutexLocker lock(&queueMutex_);
        known_.remove(pathOf(url));
      }
      enqueue({url});
      return nullptr;
    }
    case VisualIndexFile::Decoded::Kind::index:
      break;
  }
  auto made = std::make_shared<const FileIndex>(std::move(decoded.index));
  QMutexLocker lock(&memoryMutex_);
  if (memory_.size() > kMemoryLimit) memory_.clear();
  memory_.insert(key, made);
  return made;
}
