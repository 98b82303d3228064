#pragma once
// Where the library's views get their thumbnails: a cached picture at once,
// else a grab started on a low-priority pool of its own (video frames fit
// inside 320 × 180, any nearby frame will do; images inside 640 × 360), whose
// picture lands in the shared cache and is announced by arrived(). One grab
// per key is in flight at a time.
//
// `LibraryThumb` is one thumbnail whose file or time can change (a result
// row, the preview): only the picture of its latest request is shown; a
// grab that finishes after a newer request was made still fills the cache
// but never replaces the newer picture.
//
// Thread contract: main thread; grabs run on the pool.

#include "Platform/Workers.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class LibraryThumbs : public QObject {
  Q_OBJECT

 public:
  static constexpr int kVideoWidth = 320;
  static constexpr int kVideoHeight = 180;

  // Blocking, on a worker: the picture of `path` near `seconds`, none on
  // any failure.
  using Grab = std::function<std::optional<QImage>(QString path, double seconds, bool isImage)>;
  static Grab stillFrameGrab();
  // "qor.libraryThumbs": the grabs, at low priority; stopped, the queue
  // dropped, when the application object goes.
  static WorkerPool& pool();

  explicit LibraryThumbs(Grab grab = stillFrameGrab(), QObject* parent = nullptr);

  // The cached picture; when there is none, starts a grab (unless one for
  // that key is in flight) and answers none.
  std::optional<QImage> picture(const QUrl& url, double seconds, bool isImage);
  int grabsStarted() const { return grabsStarted_; }
  int inFlight() const { return int(inFlight_.size()); }

 signals:
  // A grab ended; `key` holds a picture when `found`.
  void arrived(const QString& key, bool found);

 private:
  Grab grab_;
  QSet<QString> inFlight_;
  int grabsStarted_ = 0;
};

class LibraryThumb : public QObject {
  Q_OBJECT

 public:
  explicit LibraryThumb(LibraryThumbs& source, QObject* parent = nullptr);

  // Asks for another picture; the previous one stays until it arrives.
  void show(const QUrl& url, double seconds, bool isImage);
  const QImage& image() const { return image_; }

 signals:
  void changed();

 private:
  void take(const QString& key, bool found);

  LibraryThumbs& source_;
  QString wanted_;  // the key of the latest request
  QImage image_;
};
