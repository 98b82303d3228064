#pragma once
// Edit proxies: heavy camera files get small movies made once in the
// background, which the preview and the filmstrips decode in their place.
// The document never changes: clips and library items keep their sources;
// compositions and exports always read the sources.
//
// Design note. Which sources: see decide() (very large pictures, very high
// bit rates, high bit rates on external volumes). Each proxied source gets
// two renditions (ProxyTranscode): the full one, long side ≤ 1920
// ("<key>.mov"), and the half one, long side ≤ 960 ("<key>.half.mov");
// a source whose long side is above 1280 gets the half one even when it
// needs no full proxy. A half rendition that would be no smaller than the
// full one is not made. The preview decodes the half rendition while its
// drawable's long side is at most 960, else the full one; filmstrips take
// the half one, else the full one.
//
// Files: one folder shared by every project (default
// "<XDG data>/qor-video/proxies"); key = the first 12 bytes of
// SHA-256("path|size|mtime in whole seconds") as 24 lowercase hex digits,
// so a changed source gets new proxies and a proxy made in an earlier run
// is found again. Nothing else records which proxies exist, except the mark
// file kColourMark: a folder without it holds proxies from before the media
// layer's one colour rule, which the worker removes once (they are made
// again).
//
// The queue: ensure() (main thread, every store revision) appends the
// project's video sources, earliest clip first, then library items, each
// once, skipping sources that are ready, decided, queued, in work, failed less than
// kRetrySeconds ago, or failed kMaxFailures times with unchanged size and
// modification time (those are checked again on the worker at most every
// kRetrySeconds, and never transcoded until the file changes). It does no
// file-system work. One worker thread (low priority) drains the queue: it
// first deletes partial files and prunes the folder to kFolderLimit, oldest
// first, then per source looks for existing proxies, decides, checks free
// space (kDiskMargin beyond the estimate) and transcodes, paced by
// ProxyMediaPacing, with codecThreads() decoder and encoder threads, which
// inherit the worker's low priority.
//
// Thread contract. mutex_ guards ready_, halfReady_, checked_, decided_,
// failedAt_, failures_, queue_, inWork_ and workerRunning_; it is never held across
// file-system or media work, nor while another lock is taken. proxy(),
// halfProxy() and proxies() may be called from any thread; ensure() only
// on the object's thread (the main thread); current() and remaining()
// change on that thread only. proxyReady() is emitted on the worker thread.

#include "Engine/Model/ProjectState.h"
#include "Engine/Playback/ProxyMediaPacing.h"
#include "Platform/Cancel.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Workers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

class ProxyMedia : public QObject {
  Q_OBJECT

 public:
  static constexpr double kRetrySeconds = 600;
  static constexpr int kMaxFailures = 3;
  static constexpr qint64 kFolderLimit = 20LL * 1024 * 1024 * 1024;  // 20 GiB
  static constexpr qint64 kDiskMargin = 2'147'483'647;               // bytes beyond the estimate
  static constexpr int kHalfAbove = 1280;  // long side above which a half rendition is made

  using Failure = ProxyTranscode::Failure;

  // What the decision reads of a source.
  struct Facts {
    QSize natural;                 // as stored, before any turn
    double bitsPerSecond = 0;      // the stream's rate, else bytes × 8 ÷ duration
    std::optional<bool> external;  // on an external volume; none when unknown
  };
  // Which renditions a source needs.
  struct Decision {
    bool full = false;
    bool half = false;
    bool operator==(const Decision&) const = default;
  };
  // Full: long side over 2200 px, or over 45 Mbit/s, or over 20 Mbit/s on
  // an external volume. Half: with the full one, or long side over 1280.
  static Decision decide(const Facts& facts);
  // The facts of a file (blocking: opens it through the shared asset); none
  // when it has no readable video track.
  static std::optional<Facts> factsOf(const QString& path);

  struct Job {
    QString name;
    double fraction = 0;
    bool operator==(const Job&) const = default;
  };

  struct Options {
    QString directory;  // default: <XDG data>/qor-video/proxies
    qint64 folderLimit = kFolderLimit;
    std::function<double()> uptime;                                  // default: Uptime::now
    std::function<std::optional<Facts>(const QString&)> facts;       // default: factsOf
    std::function<std::optional<qint64>(const QString&)> freeBytes;  // default: DiskGuard
    // Makes the planned outputs; default: ProxyTranscode::run.
    std::function<std::optional<Failure>(const ProxyTranscode::Plan&, const ProxyTranscode::Hooks&)>
        transcode;
    ProxyMediaPacing pacing = ProxyMediaPacing::player();
    int threads = 0;  // codec threads each for the decoder and the encoder; 0: codecThreads()
  };
  // The proxies' decoder and encoder threads each: half the cores this
  // process may use, one or two. A proxy is background work beside the
  // preview; FFmpeg's own choice (a thread per core and more for the
  // encoder, each with its pictures in flight) held hundreds of megabytes
  // and a dozen threads while the project opened.
  static int codecThreads();

  // The one service of the application (never destroyed).
  static ProxyMedia& shared();
  ProxyMedia();
  explicit ProxyMedia(Options options, QObject* parent = nullptr);
  // Stops the worker (a transcode under way is cancelled) and waits for it.
  ~ProxyMedia() override;

  // Stops the worker: a transcode under way is cancelled (the transcode
  // removes its partial files as it ends; one a killed run left goes at
  // the next launch, sweepPartials) and nothing more is taken from the
  // queue. For the end of the process.
  void stopWork();

  const QString& directory() const { return directory_; }
  // The key of a source file; none when it is not a local file or its
  // attributes cannot be read. Reads the file system; takes no lock.
  static std::optional<QString> key(const QUrl& source);
  std::optional<QUrl> proxyURL(const QUrl& source) const;
  std::optional<QUrl> halfProxyURL(const QUrl& source) const;

  // The finished renditions of a source, or none. The disk is searched once
  // per source per run (until the worker makes new ones); a known proxy is
  // checked for existence on every call (a vanished one is forgotten and
  // queued again by the next ensure()). File-system work runs outside the
  // lock. Any thread.
  struct Found {
    std::optional<QUrl> full;
    std::optional<QUrl> half;
  };
  Found proxies(const QUrl& source);
  std::optional<QUrl> proxy(const QUrl& source) { return proxies(source).full; }
  // The half rendition, else the full one.
  std::optional<QUrl> smallProxy(const QUrl& source);

  // Queues the state's video sources that may need proxies and starts the
  // worker. Main thread; returns at once.
  void ensure(const ProjectState& state);

  // Deletes partial files in `directory`, then, while the other files add up
  // to more than `limit` bytes, deletes the oldest that `keep` does not hold.
  static void prune(const QString& directory, const QSet<QString>& keep, qint64 limit);
  // Deletes the partial files ("….partial.mov", "….partial.mp4") that a
  // killed run left in `directory` (FileSystem::removeLeftovers: this user's
  // and unlocked); returns their paths. At launch, before this run's worker
  // makes any.
  static QStringList sweepPartials(const QString& directory);
  // Proxies made before the media layer's one colour rule hold untagged HD
  // sources read as BT.601, so they show other colours than the source: a
  // folder without the mark file kColourMark has its proxies removed once,
  // then gets the mark. Returns the paths removed. Done by the first look
  // for proxies of an earlier run, or the worker's start, whichever comes
  // first (forgetOldColourOnce), so no proxy of this run is ever removed.
  static QStringList forgetProxiesOfOldColour(const QString& directory);
  static constexpr const char* kColourMark = ".colour-rule-1";

  // Progress, on the object's thread.
  std::optional<Job> current() const { return current_; }
  qint64 remaining() const { return remaining_; }
  // Whether the worker runs (tests).
  bool isWorking() const;

 signals:
  void currentChanged();
  void remainingChanged();
  // A source's proxies have been made (worker thread).
  void proxyReady(const QUrl& source);

 private:
  friend class ProxyMediaTestPeer;
  struct Failures {
    int count = 0;
    QString key;  // the source's key at the last failure
  };

  void startWorkerIfNeeded();
  void drain();
  void handle(const QUrl& source);
  void forgetOldColourOnce();
  std::optional<Failure> make(const QUrl& source, const QString& key, Decision decision);
  void setCurrent(std::optional<Job> job);
  void setRemaining(qint64 n);
  double now() const;

  Options options_;
  QString directory_;
  // One thread ("qor.proxy"); its stop raises stop_.
  WorkerPool pool_{QStringLiteral("qor.proxy"), 1, QThread::InheritPriority};
  CancelFlag stop_;
  CancelFlags::Held stopHeld_ = pool_.hold(stop_);
  std::once_flag colourChecked_;  // forgetProxiesOfOldColour has run on directory_

  mutable std::mutex mutex_;
  QHash<QUrl, QUrl> ready_;
  QHash<QUrl, QUrl> halfReady_;
  QSet<QUrl> checked_;
  QHash<QUrl, Decision> decided_;
  QHash<QUrl, double> failedAt_;
  QHash<QUrl, Failures> failures_;
  QList<QUrl> queue_;
  std::optional<QUrl> inWork_;  // taken from the queue, not yet handled
  bool workerRunning_ = false;

  // Object's thread.
  std::optional<Job> current_;
  qint64 remaining_ = 0;
};
