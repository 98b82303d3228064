#pragma once
// Which camera recorded a media file, and whether its picture is log
// encoded; when both point the same way, the CameraLog conversion to apply.
// Evidence in a fixed order: the file's make and model tags (MediaProbe:
// container and stream tags, a still's EXIF), the makers' file-name and
// card-folder conventions, and statistics of three small frames.
//
// Results are cached for the life of the process under the file's path,
// size and modification time: a file replaced on disk is read again.
//
// Thread contract: every function may run on any thread. The cache is
// guarded by one mutex held only while it is read or written, never across
// a detection, so detections of different files run concurrently (two of
// the same uncached file both run; the later store wins).

#include "Engine/Model/GradeSettings.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

struct CameraInfo {
  QString key;                            // groups files of one camera
  QString displayName;                    // what the interface shows
  std::optional<QString> make;            // metadata make, else the file-name guess
  std::optional<QString> model;           // metadata only
  std::optional<CameraLog> suggestedLog;  // only when the picture reads as log
  QString evidence;                       // one sentence; may be empty
  bool operator==(const CameraInfo&) const = default;
};

namespace CameraDetector {

// Levels of three small frames (each 0…1): luma at the 0.5th and 99.5th
// percentile of the sampled pixels, and the mean saturation of the
// non-black ones.
struct PictureStats {
  double black = 0;
  double white = 0;
  double saturation = 0;
};

// A make and curve guessed from the file's name or card folder.
struct NameGuess {
  QString make;
  CameraLog curve;
};

// The file-name rules, first match wins (the stem and name upper-cased):
// P1 + 6 digits → Panasonic V-Log; DSC_/DSCN → Nikon; MVI_ → Canon; 8
// characters A???C??? → Canon; DJI_ → DJI; C + 4 digits → Sony; a path
// through /M4ROOT/ or /XDROOT/ → Sony; .MXF with "_R" in the stem → ARRI.
std::optional<NameGuess> guessFromName(const QString& path);
// Raised black (≥ 0.07), lowered white (≤ 0.93) and weak colour (< 0.3).
bool readsAsLog(const std::optional<PictureStats>& stats);
// The result for the evidence gathered from the file at `path`.
CameraInfo decide(const QString& path, const std::optional<QString>& make,
                  const std::optional<QString>& model, const std::optional<PictureStats>& stats);

// Three frames (at 10, 50 and 90 % of the length, each within 160 × 160,
// the nearest quickly decodable picture), every second pixel of every
// second row; nothing for a still, a file without picture or length, or
// 100 sampled pixels or fewer. Blocking.
std::optional<PictureStats> pictureStats(const QString& path);

// Detects without the cache. Blocking; never fails.
CameraInfo detect(const QString& path);
// From the cache when the file is unchanged, else detected and stored.
// Blocking; never fails.
CameraInfo infoNow(const QString& path);
// infoNow() on the thread pool; resumes on the awaiting thread.
QCoro::Task<CameraInfo> info(QString path);
// The cached result when the file is unchanged since it was stored.
std::optional<CameraInfo> cached(const QString& path);
// How many detections have run (tests: a cache hit does not count).
int detectionCount();

}  // namespace CameraDetector
