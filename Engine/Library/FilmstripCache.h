#pragma once
// Small still frames of video files for the thumbnail rows of the interface,
// kept in memory only (empty at every launch).
//
// Keys: "path|half-second|height": the time in half seconds truncated toward
// zero (3.1 s and 3.4 s both file under 6, −0.4 s under 0), so neighbouring
// times share a frame. Frames are always filed under the source file, even
// when they were read from its proxy movie, and outlive the proxy.
//
// frames() looks every time up, then makes the missing ones in request
// order: it opens the proxy (the lookup it was given, for the app the proxy
// store the preview uses: the half-size rendition, else the full one;
// looked up on the pool)
// or else the file, once per call and only when something is missing,
// and takes each frame within ±0.25 s of its time, upright, fitted into a
// 4h × 2h box (a still image's one picture at every time). At most two
// calls hold a file open at once (a 4K decoder's
// frames are large); the others wait their turn, in order, before opening.
// Before each frame it waits while the player plays (PlaybackYield) and
// checks the cancel flag; each frame is one hop to a worker, so the
// caller's thread stays free between frames. A call that misses a key
// another call is making waits for that frame instead of decoding it again.
// A frame that cannot be made stays empty, is not cached, and is asked for
// again by the next call.
//
// Memory: at most 600 images and 64 MiB of pixels (width × height × 4 each,
// at least 1); past either bound the least recently used go first.
//
// Thread contract: the image table, the in-flight table and the turns are
// guarded by the state's mutex; cachedFrame() may be called from any thread. frames() runs and
// resumes on the calling thread's event loop (the main thread for the
// views); decoding runs on the cache's own pool.

#include "Engine/Pacing/PlaybackYield.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FilmstripCache {
 public:
  static constexpr int kCountLimit = 600;
  static constexpr qint64 kCostLimit = 64LL * 1024 * 1024;
  static constexpr double kTolerance = 0.25;  // seconds either side of a time

  // Frames of one opened file; one per frames() call, used from one worker
  // at a time. A null image: no frame near that time.
  class Reader {
   public:
    virtual ~Reader() = default;
    virtual QImage frame(double seconds, int height) = 0;
  };
  // Opens a local file (blocking, on a worker); null when it has no picture
  // that can be read.
  using Opener = std::function<std::unique_ptr<Reader>(const QString& path)>;
  using ProxyLookup = std::function<std::optional<QUrl>(const QUrl& source)>;

  struct Options {
    Opener open;        // default: Platform/Media's ThumbnailReader
    ProxyLookup proxy;  // default: no proxies; called on the pool
    PlaybackYield yield = PlaybackYield::player();
    int countLimit = kCountLimit;
    qint64 costLimit = kCostLimit;
  };

  static FilmstripCache& shared();
  FilmstripCache();
  explicit FilmstripCache(Options options);
  ~FilmstripCache();
  FilmstripCache(const FilmstripCache&) = delete;
  FilmstripCache& operator=(const FilmstripCache&) = delete;

  static QString key(const QUrl& url, double time, int height);

  // Replaces the proxy lookup for the calls that start from now on (the app
  // hands its proxy store to the shared cache at start-up). The thread that
  // calls frames().
  void setProxyLookup(ProxyLookup proxy);

  // The cached frame of one time; never makes one.
  std::optional<QImage> cachedFrame(const QUrl& url, double time, int height) const;

  // One entry per time, in order; empty where no frame could be made.
  QCoro::Task<QList<std::optional<QImage>>> frames(QUrl url, QList<double> times, int height,
                                                   CancelFlag cancel = {});

  // What the table holds (tests, benchmarks).
  int count() const;
  qint64 cost() const;
  // frames() calls under way.
  int running() const;

  // Drops the frames not yet begun and waits for those being made; calls
  // waiting on them never finish. For the end of the process.
  void stopWork();

 private:
  struct State;
  std::shared_ptr<State> s_;
};
