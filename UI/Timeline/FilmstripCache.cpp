#include "UI/Timeline/FilmstripCache.h"

#include "Platform/Media/StillFrame.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

QImage StillFrameThumbnails::thumbnail(const QUrl& url, double seconds, int pixelHeight) {
  if (!url.isLocalFile()) return {};
  StillFrame::Options options;
  const auto frame =
      StillFrame::frame(url.toLocalFile(), seconds, QSize(pixelHeight * 4, pixelHeight), options);
  return frame ? frame.value() : QImage();
}

FilmstripCache::FilmstripCache(std::shared_ptr<ThumbnailSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), images_(kCostLimit) {
  pool_.setMaxThreadCount(2);
}

FilmstripCache::~FilmstripCache() {
  pool_.clear();
  pool_.waitForDone();
}

QString FilmstripCache::key(const QUrl& url, double seconds, int pixelHeight) {
  const qint64 halfSeconds = std::isfinite(seconds) ? qint64(std::llround(seconds * 2)) : 0;
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  return path + QLatin1Char('|') + QString::number(halfSeconds) + QLatin1Char('|') +
         QString::number(pixelHeight);
}

std::optional<QImage> FilmstripCache::cached(const QUrl& url, double seconds,
                                             int pixelHeight) const {
  if (const QImage* image = images_.object(key(url, seconds, pixelHeight))) return *image;
  return std::nullopt;
}

void FilmstripCache::request(const QUrl& url, const QList<double>& times, int pixelHeight) {
  QList<double> wanted;
  QStringList keys;
  for (double t : times) {
    const QString k = key(url, t, pixelHeight);
    if (images_.contains(k) || pending_.contains(k) || keys.contains(k)) continue;
    wanted.append(t);
    keys.append(k);
  }
  if (wanted.isEmpty()) return;
  for (const QString& k : keys) pending_.insert(k);
  ++requestCount_;

  using Batch = QList<QImage>;
  auto* watcher = new QFutureWatcher<Batch>(this);
  connect(watcher, &QFutureWatcher<Batch>::finished, this, [this, watcher, keys] {
    const Batch images = watcher->future().result();
    for (qsizetype i = 0; i < keys.size(); ++i) {
      pending_.remove(keys[i]);
      if (i < images.size() && !images[i].isNull()) {
        const QImage& image = images[i];
        images_.insert(keys[i], new QImage(image), qMax<qint64>(1, image.sizeInBytes()));
      }
    }
    watcher->deleteLater();
    emit framesArrived();
  });
  watcher->setFuture(QtConcurrent::run(&pool_, [source = source_, url, wanted, pixelHeight] {
    Batch images;
    for (double t : wanted) images.append(source->thumbnail(url, t, pixelHeight));
    return images;
  }));
}

void FilmstripCache::waitForIdle() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}
