#pragma once
// One media file as the composition, the renderer and the build see it: its
// tracks and their properties, read once and shared.
//
// Thread contract: every member is callable from any thread. The first
// load() opens the file once (FormatContext: local regular files only, the
// "file" protocol, whitelisted demuxers, an interrupt deadline) and records
// what it found; later calls, from any thread, get the same answer without
// opening anything. Concurrent first calls wait for the one open. The
// result is immutable after that. A failed load is remembered too (it is
// not retried: AssetCache::invalidate gives a fresh asset).
//
// Tracks follow the movie rules: the first video stream that is not an
// attached picture, the first audio stream. Still images (PNG, JPEG, …)
// yield no tracks at all, so the rules that ask whether a file has video (a
// library drop is placed only when it has) keep their meaning. What shows
// a picture asks videoTrack() instead: for a still image it is the image as
// a video track of one picture without end (AssetTrack::onePicture), which
// a composition takes like any other track and the readers decode once.
// naturalSize is the stored size with the sample aspect ratio applied to
// the width (square pixels), the size a viewer shows.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MediaResult.h"
#include "Platform/Media/MediaTime.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <qcoro/qcorotask.h>

enum class MediaType { video, audio };

struct AssetTrack {
  MediaType type = MediaType::video;
  int streamIndex = -1;  // inside the file; what readers open
  // video
  QSize naturalSize;
  AffineTransform preferredTransform;
  double nominalFrameRate = 0;  // average frames per second; 0 when unknown
  MediaTime minFrameDuration;   // 1 / the stream's base rate; invalid when unknown
  // the format description
  QString codecName;  // FFmpeg's short codec name ("h264", "aac", "pcm_s16le")
  QString fourCC;     // the stored codec tag as four characters; empty when none
  int channels = 0;   // audio
  int sampleRate = 0;
  MediaTimeRange timeRange;  // the stream's span in the file (start 0 when unknown)
  qint64 bitRate = 0;        // bits per second the stream states; 0 when it states none
  // A still image's one picture as a video track: the picture of every
  // source time, without end (timeRange's duration is indefinite). It comes
  // turned as the file asks (identity preferredTransform; naturalSize is the
  // upright size) and is read through the still-picture reader, not a
  // stream (streamIndex −1).
  bool onePicture = false;

  bool operator==(const AssetTrack&) const = default;
};

struct AssetProperties {
  MediaInfo info;      // the probe's record (path, size, dates, …)
  MediaTime duration;  // the container's, else the longest stream's; indefinite when unstated
  QList<AssetTrack> tracks;
  std::optional<AssetTrack> picture;  // a still image's one-picture track (never in `tracks`)
};

// In namespace Media: the document has its own MediaAsset record (a library
// entry); this is the opened file behind a URL.
namespace Media {

class MediaAsset {
 public:
  // `url` must be a local file URL; anything else fails to load with
  // NotLocalFile. Nothing is opened here.
  explicit MediaAsset(QUrl url, std::chrono::milliseconds loadBudget = std::chrono::seconds(10));

  const QUrl& url() const { return url_; }

  // Blocking; opens the file on the first call only.
  const MediaResult<AssetProperties>& load() const;
  // load() on the shared thread pool.
  QCoro::Task<MediaResult<AssetProperties>> loadAsync() const;

  // The tracks of one type, in stream order; the error of the load when it
  // failed. Blocking like load().
  MediaResult<QList<AssetTrack>> tracks(MediaType type) const;
  // The track that shows the file's picture: the first video track, else a
  // still image's one-picture track; none when there is neither or the load
  // failed. Blocking like load().
  std::optional<AssetTrack> videoTrack() const;

 private:
  QUrl url_;
  std::chrono::milliseconds budget_;
  mutable std::once_flag once_;
  mutable MediaResult<AssetProperties> result_;
};

}  // namespace Media

using MediaAssetPtr = std::shared_ptr<const Media::MediaAsset>;
