#pragma once
// Still pictures of video files for drawing video inside motion graphics,
// process-wide, at twelve slots per second (slot = round(max(t, 0) × 12),
// halves away from zero; key "<path>|<slot>").
//
// frame() never waits: a miss starts one background decode of the slot and
// answers meanwhile with the nearest cached slot up to six away (the
// earlier on a tie), or nothing. exactFrame() decodes a missing slot on the
// calling thread and waits for it, at most kDeadline; it never answers with
// a neighbour. A slot being decoded already (for either lookup) is waited
// for rather than decoded twice.
//
// Readers: a slot's picture is the one a fresh StillFrame read gives for
// the slot's time (nearest presentation time, the earlier on a tie), taken
// from an exact-mode ThumbnailReader kept open per file and reused while
// the asked times move forward, so a run of stills decodes the file about
// once instead of from the keyframe before each still. A decode takes the
// file's reader that reaches its time without a seek (the nearest behind
// it), or waits for such a reader that is busy; else it seeks the least
// recently used idle reader. A file gets another reader when every reader
// is busy elsewhere (kept while the file has at most kReadersPerFile), or,
// up to kReadersPerFile, when the time resumes where a reader was sent away
// from just before (two layers showing one file at different times, which
// would otherwise send one reader back and forth). At most kMaxReaders are
// kept in all (the least recently used idle one is closed first); a reader
// unused for kReaderIdle is closed.
//
// Deadline and fresh asset: a decode that has not answered within
// kDeadline (a demuxer that hangs on a stalled disk or share) gives
// nothing; its file's generator is cancelled and dropped with its readers,
// and the file's shared asset is forgotten (AssetCache::invalidate), so the
// next decode of that file starts from a fresh open. The hung read itself is
// left to end on its thread of the decode pool ("com.qor.video.frames.decode",
// at most 64 threads; past that, new decodes wait their deadline out and
// give nothing).
//
// Pictures are premultiplied ARGB32 at the file's display size, turned as
// the file asks; the cache holds up to 96 MiB of them (width × height × 4
// each), least recently used evicted first.
//
// Thread contract: every function may be called from any thread. The
// decodes run on the decode pool; a reader is lent to one decode at a time
// (marked busy under lock_) and used outside every lock. lock_ (pending
// keys, decodes in flight, generators and their readers) is taken before the
// asset cache's lock and never held while decoding, opening or closing a
// file; the image cache has a leaf lock of its own. Readers are closed
// outside the locks, by the decode that released them, by clear(), or by
// the idle closer (a task on a pool of its own, "com.qor.video.frames.closer",
// that runs while any reader is open).

#include "Platform/Cancel.h"
#include "Platform/Media/MediaResult.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace VideoFrameCache {

inline constexpr std::chrono::milliseconds kDeadline{4000};
inline constexpr qint64 kCostLimit = 100663296;  // 96 MiB
inline constexpr int kReadersPerFile = 3;
inline constexpr int kMaxReaders = 8;
inline constexpr std::chrono::milliseconds kReaderIdle{5000};

QImage frame(const QUrl& url, double seconds);
// Posted on the NotificationHub (no payload) when a background decode that
// frame() started has stored its still.
QString stillReadyNotification();
QImage exactFrame(const QUrl& url, double seconds);

int slotOf(double seconds);
QString keyOf(const QUrl& url, int slot);

// How one still is decoded: `path`, `seconds`, a cancel flag the deadline
// raises. Unset: the kept readers above. Tests replace it with a reader
// that blocks.
using StillDecode =
    std::function<MediaResult<QImage>(const QString& path, double seconds, CancelFlag cancel)>;
void setStillDecode(StillDecode decode);

// Tests: forgets every cached picture, generator and reader; counts pending
// slots.
void clear();
int pendingCount();
bool isCached(const QUrl& url, int slot);

// Tests and benchmarks: the readers open now, and since the start of the
// process the readers opened and the seeks they made (a reader's first
// positioning included).
struct ReaderCounts {
  int open = 0;
  int opened = 0;
  int seeks = 0;
};
ReaderCounts readerCounts();

}  // namespace VideoFrameCache
