#include "UI/Library/LibraryThumbs.h"

#include "Platform/Media/StillFrame.h"
#include "UI/Library/LibraryThumbCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

LibraryThumbs::Grab LibraryThumbs::stillFrameGrab() {
  return [](QString path, double seconds, bool isImage) -> std::optional<QImage> {
    const QSize box =
        isImage ? QSize(2 * kVideoWidth, 2 * kVideoHeight) : QSize(kVideoWidth, kVideoHeight);
    MediaResult<QImage> frame = StillFrame::frame(path, isImage ? 0 : seconds, box);
    if (!frame || frame.value().isNull()) return std::nullopt;
    return std::move(frame.value());
  };
}

WorkerPool& LibraryThumbs::pool() {
  static WorkerPool& pool = Workers::named(QStringLiteral("qor.libraryThumbs"),
                                           std::max(2, QThread::idealThreadCount() / 2));
  return pool;
}

LibraryThumbs::LibraryThumbs(Grab grab, QObject* parent)
    : QObject(parent), grab_(std::move(grab)) {}

std::optional<QImage> LibraryThumbs::picture(const QUrl& url, double seconds, bool isImage) {
  const QString path = url.toLocalFile();
  const QString key = LibraryThumbCache::key(path, seconds);
  if (std::optional<QImage> cached = LibraryThumbCache::shared().find(key)) return cached;
  if (path.isEmpty() || inFlight_.contains(key)) return std::nullopt;
  inFlight_.insert(key);
  ++grabsStarted_;
  QPointer<LibraryThumbs> self(this);
  pool().start([self, grab = grab_, path, seconds, isImage, key] {
    std::optional<QImage> image = grab(path, seconds, isImage);
    QMetaObject::invokeMethod(
        qApp,
        [self, key, image = std::move(image)] {
          // The picture is kept even when the view that asked is gone.
          if (image) LibraryThumbCache::shared().store(key, *image);
          if (!self) return;
          self->inFlight_.remove(key);
          emit self->arrived(key, image.has_value());
        },
        Qt::QueuedConnection);
  });
  return std::nullopt;
}

LibraryThumb::LibraryThumb(LibraryThumbs& source, QObject* parent)
    : QObject(parent), source_(source) {
  connect(&source_, &LibraryThumbs::arrived, this, &LibraryThumb::take);
}

void LibraryThumb::show(const QUrl& url, double seconds, bool isImage) {
  wanted_ = LibraryThumbCache::key(url.toLocalFile(), seconds);
  if (url.isEmpty()) {  // nothing to show: the dark fill
    image_ = QImage();
    emit changed();
    return;
  }
  if (std::optional<QImage> cached = source_.picture(url, seconds, isImage)) {
    image_ = *cached;
    emit changed();
  }
}

void LibraryThumb::take(const QString& key, bool found) {
  if (key != wanted_) return;  // an older request: its picture only fills the cache
  if (found) {
    if (std::optional<QImage> cached = LibraryThumbCache::shared().find(key)) image_ = *cached;
  } else {
    image_ = QImage();
  }
  emit changed();
}
