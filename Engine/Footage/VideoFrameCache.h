#pragma once
// Still pictures of video files for drawing video inside motion graphics,
// process-wide, at twelve slots per second (slot = round(max(t, 0) × 12),
// halves away from zero; key "<path>|<slot>").
//
// frame() never waits: a miss starts one background decode of the slot and
// answers meanwhile with the nearest cached slot up to six away (the
// earlier on a tie), or nothing. exactFrame() decodes a missing slot on the
// calling thread and waits for it, at most kDeadline; it never answers with
// a neighbour.
//
// Deadline and fresh asset: a decode that has not answered within
// kDeadline (a demuxer that hangs on a stalled disk or share) gives
// nothing; its file's generator is cancelled and dropped, and the file's
// shared asset is forgotten (AssetCache::invalidate), so the next decode of
// that file starts from a fresh open. The hung read itself is left to end
// on its thread of the decode pool ("com.qor.video.frames.decode", at most
// 64 threads; past that, new decodes wait their deadline out and give
// nothing).
//
// Pictures are premultiplied ARGB32 at the file's display size, turned as
// the file asks; the cache holds up to 96 MiB of them (width × height × 4
// each), least recently used evicted first.
//
// Thread-safe: both lookups may be called from any thread. lock_ (pending
// keys, generators) is taken before the asset cache's lock; the image
// cache has a leaf lock of its own.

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

QImage frame(const QUrl& url, double seconds);
// Posted on the NotificationHub (no payload) when a background decode that
// frame() started has stored its still.
QString stillReadyNotification();
QImage exactFrame(const QUrl& url, double seconds);

int slotOf(double seconds);
QString keyOf(const QUrl& url, int slot);

// How one still is decoded: `path`, `seconds`, a cancel flag the deadline
// raises. Unset: the file's picture nearest the time (StillFrame). Tests
// replace it with a reader that blocks.
using StillDecode =
    std::function<MediaResult<QImage>(const QString& path, double seconds, CancelFlag cancel)>;
void setStillDecode(StillDecode decode);

// Tests: forgets every cached picture and generator; counts pending slots.
void clear();
int pendingCount();
bool isCached(const QUrl& url, int slot);

}  // namespace VideoFrameCache
