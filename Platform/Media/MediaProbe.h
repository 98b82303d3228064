#pragma once
// What the library records about a file: one open, stream info only, no
// decoding beyond what the demuxer needs to size its streams.
//
// Tracks follow the movie rules: the video track is the first video stream
// that is not an attached picture (cover art is not video), the audio track
// the first audio stream. A still image (PNG, JPEG, WebP, BMP, TIFF, GIF)
// (and HEIC/HEIF, read through HeifStill) yields no tracks: isImage is set, and the picture is
// decoded once, so an image that does not decode is NotMedia and size is upright per its EXIF
// orientation.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/MediaResult.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

struct MediaInfo {
  QString path;                // absolute
  double duration = 0;         // seconds; 0 unless durationValid
  bool durationValid = false;  // false for images and for files that state no length
  bool hasVideo = false;
  bool hasAudio = false;
  bool isImage = false;
  QSize naturalSize;  // video or image: stored size, sample aspect applied; else empty
  AffineTransform preferredTransform;  // video: orientation from the display matrix
  QSize size;  // naturalSize turned by preferredTransform (1080×1920 for a portrait phone clip)
  double nominalFrameRate = 0;  // video: average frames per second; 0 when unknown or for images
  std::optional<QDateTime> creationDate;      // UTC, from the file's "creation_time" tag
  std::optional<QDateTime> fileCreationDate;  // UTC, the file system's birth time
  qint64 fileSize = 0;                        // bytes
  // The recording camera, values exactly as stored: a movie's container,
  // then its streams' tags, in order (the first "make" key, or key ending in
  // "make" or holding "manufacturer", e.g. "com.apple.quicktime.make"; the
  // first "model" key or key ending in "model"); a still's EXIF make and
  // model (ExifTags). Absent when nothing names it.
  std::optional<QString> cameraMake;
  std::optional<QString> cameraModel;
  // decodeFirst, video only: when the first picture that decodes is shown,
  // seconds from the track's start; about 0 for an intact file, later when
  // the opening does not decode.
  std::optional<double> firstPictureSeconds;
  // The audio track's samples per second as its header states them; 0
  // without sound or when the header states none.
  int audioSampleRate = 0;
  // The video track's pictures are HDR (the PQ or HLG transfer): they are
  // read tone mapped into BT.709 SDR (PictureFilters).
  bool hdr = false;
  // How many sound tracks the file holds; readers take the first.
  int soundTracks = 0;

  bool operator==(const MediaInfo&) const = default;
};

class FormatContext;

namespace MediaProbe {

// Seconds of a video track's opening searched for a picture that decodes
// (decodeFirst). Longer than the longest group of pictures encoders make by
// default (250 pictures, 10.4 s at 24 per second), so a file whose first
// group is damaged is still found to have pictures.
inline constexpr int kFirstPictureWindow = 30;

struct Options {
  std::chrono::milliseconds timeout{10000};  // the open, and the decode check on its own
  CancelFlag cancel;                         // never raised unless the caller shares it
  // Also decode the video track from its start until a picture decodes
  // (recorded in firstPictureSeconds), or without video the first sound of
  // the audio track, and refuse the file when none does: a container's
  // header may state tracks and a length that no sample backs (zeroed
  // sample tables). Off by default: one decode costs more than the open.
  bool decodeFirst = false;
};

// Blocking; call it on a worker. Thread-safe (each call opens its own file).
// Errors: NotLocalFile, MissingFile, NotRegularFile, Unreadable, NotMedia
// (also for a file with neither picture nor sound, and with decodeFirst
// for sound that does not decode), NoFrame (decodeFirst: no picture shown
// in the first kFirstPictureWindow seconds decodes), TimedOut, Cancelled.
// Each message names the file and says why.
MediaResult<MediaInfo> probe(const QString& path, const Options& options = {});

// What probe() records, read from a file the caller already opened (the
// shared MediaAsset opens each file once and describes it through this).
// Same errors as probe() after the open.
MediaResult<MediaInfo> describe(FormatContext& opened);

// probe() on the shared thread pool; resumes on the awaiting thread.
QCoro::Task<MediaResult<MediaInfo>> probeAsync(QString path, Options options = {});

}  // namespace MediaProbe
