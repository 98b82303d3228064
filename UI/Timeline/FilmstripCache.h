#pragma once
// Thumbnails of the clip blocks' picture strips.
//
// Thread contract: the cache itself lives on the main thread (lookups,
// requests and the `framesArrived` signal all happen there); only the
// ThumbnailSource runs on the cache's worker pool, one batch of times per
// request, so a paint never decodes or waits. Results are stored under
// key(url, time, pixelHeight), the time taken in half-second steps, and
// kept up to a cost limit (least recently used go first). A thumbnail that
// could not be made stays absent and is asked for again only by a new
// request.

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

// Makes one thumbnail. Blocking and thread-safe: called on workers. A null
// image means none could be made.
class ThumbnailSource {
 public:
  virtual ~ThumbnailSource() = default;
  virtual QImage thumbnail(const QUrl& url, double seconds, int pixelHeight) = 0;
};

// Still frames decoded from the file, fitted to the pixel height.
class StillFrameThumbnails : public ThumbnailSource {
 public:
  QImage thumbnail(const QUrl& url, double seconds, int pixelHeight) override;
};

class FilmstripCache : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kCostLimit = 64 * 1024 * 1024;  // bytes of pixels

  explicit FilmstripCache(
      std::shared_ptr<ThumbnailSource> source = std::make_shared<StillFrameThumbnails>(),
      QObject* parent = nullptr);
  ~FilmstripCache() override;

  static QString key(const QUrl& url, double seconds, int pixelHeight);

  // The cached thumbnail, if any. Never waits.
  std::optional<QImage> cached(const QUrl& url, double seconds, int pixelHeight) const;
  // Makes the thumbnails of `times` that are neither cached nor already on
  // their way, on a worker; `framesArrived` follows when they are stored.
  void request(const QUrl& url, const QList<double>& times, int pixelHeight);

  // Batches handed to the source so far (tests and benchmarks).
  int requestCount() const { return requestCount_; }
  // Waits for every batch under way (tests, shutdown).
  void waitForIdle();

 signals:
  void framesArrived();

 private:
  std::shared_ptr<ThumbnailSource> source_;
  QThreadPool pool_;
  QCache<QString, QImage> images_;
  QSet<QString> pending_;
  int requestCount_ = 0;
};
