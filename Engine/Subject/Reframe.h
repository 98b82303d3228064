#pragma once
// Subject reframing: the position of a clip's subject over a range of its
// source, turned into crop keyframes that zoom the picture to cover a canvas
// of another shape and pan it to keep the subject in view.
//
// Used in this order: track() samples the range every half second and finds
// the subject in each frame with locate(); smooth() steadies the path;
// keyframes() converts it into zoom and offset keyframes, and transform()
// into the clip's ClipTransform. Nothing here keeps state between calls.
//
// Positions are fractions of the upright picture (the stream's display
// matrix applied, as the compositor draws it), measured from the top-left:
// cx 0 is the left edge, cy 0 the top edge. Offsets are fractions of the
// canvas, positive right and down, as ClipTransform's.
//
// Thread contract: locate(), smooth(), keyframes(), transform() and
// trackHere() are plain functions, callable on any thread (locate() and
// trackHere() block while they decode and detect). track() is started and
// resumed on the main thread and runs its work on the reframing worker
// ("qor.reframe", one thread of its own, never Qt's global pool) and the
// locating threads ("qor.reframe.locate"), both stopped when the
// application object goes.

#include "Engine/Model/ClipTransform.h"
#include "Platform/Cancel.h"
#include "Platform/Workers.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

namespace Reframe {

// Sampling: every kStep seconds of the range, each frame taken within
// ±kTolerance of its time and fitted into kBox × kBox (aspect kept).
inline constexpr double kStep = 0.5;
inline constexpr double kTolerance = 0.12;
inline constexpr int kBox = 512;
// A salient object counts when its confidence (the mean normalised saliency
// inside its box, 0…1) is above this; exactly kConfidence does not.
inline constexpr double kConfidence = 0.3;
// locate() first looks only for faces at least this share of the picture's
// shorter side, and for smaller ones only when it finds none.
inline constexpr double kLargeFace = 0.15;
// What the reframing tool passes to smooth().
inline constexpr double kAlpha = 0.3;
inline constexpr double kMinMove = 0.03;

// How a position was found.
inline const QString kFace = QStringLiteral("face");            // largest face
inline const QString kHuman = QStringLiteral("human");          // largest upper body
inline const QString kAttention = QStringLiteral("attention");  // largest salient object
inline const QString kNone = QStringLiteral("none");      // nothing found or unreadable; centre
inline const QString kCenter = QStringLiteral("center");  // tracking not asked for; centre

// One subject position.
struct Sample {
  double t = 0;     // seconds from the start of the range
  double cx = 0.5;  // centre, fraction of the picture's width from the left
  double cy = 0.5;  // centre, fraction of the picture's height from the top
  QString method;   // one of the names above
  bool operator==(const Sample&) const = default;
};

// One crop keyframe.
struct Keyframe {
  double t = 0;      // seconds from the start of the range (clip seconds)
  double scale = 1;  // zoom on top of the clip's base fit on the canvas
  double x = 0;      // offset, fraction of the canvas width, positive right
  double y = 0;      // offset, fraction of the canvas height, positive down
  bool operator==(const Keyframe&) const = default;
  ClipTransform::Keyframe toClip() const { return {t, scale, x, y}; }
};

struct Keyframes {
  QList<Keyframe> keyframes;
  double scale = 1;     // the zoom, rounded to 3 decimals
  double panRange = 0;  // largest horizontal offset either way, fraction of the canvas width
  bool operator==(const Keyframes&) const = default;
};

// Samples per method.
struct MethodCounts {
  int face = 0;
  int human = 0;
  int attention = 0;
  int none = 0;
  int center = 0;
  bool operator==(const MethodCounts&) const = default;
  // Samples where a subject was found: face, human and attention.
  int tracked() const { return face + human + attention; }
  // The found methods with their counts, those above 0 only, in ascending
  // name order: "attention 2, face 16". Empty when nothing was found.
  QString summary() const;
};
MethodCounts countMethods(const QList<Sample>& samples);

// What track() found.
struct Track {
  QList<Sample> samples;  // in time order
  MethodCounts counts;    // of samples
  int framesRead = 0;     // pictures decoded (0 in centre mode)
  bool operator==(const Track&) const = default;
};

// The sample times (source seconds) of a range: from `from` in steps of
// kStep while at most max(from, to) + 0.001. Always at least one.
QList<double> sampleTimes(double from, double to);

// The samples of [from, to] (source seconds) of the picture stream of
// `path`, read forward through one ThumbnailReader (on the calling thread;
// the frames are located on the locating threads). With `subject` false
// every sample is the centre with method "center" and nothing is opened.
// A frame that cannot be read (or a file that cannot be opened) gives a
// "none" sample. Blocking; throws CancelledError once `cancel` is raised.
Track trackHere(const QString& path, double from, double to, bool subject,
                const CancelFlag& cancel = {});

// trackHere() of a local file URL on the reframing worker, resumed on the
// calling (main) thread. Throws CancelledError when `cancel` is raised or
// the worker stops before the work is done.
QCoro::Task<Track> track(QUrl url, double from, double to, bool subject, CancelFlag cancel = {});

// The subject of one upright picture, with time `t`: the largest face, else
// the largest upper body, else the largest salient object whose confidence
// is above kConfidence, else the centre with "none".
Sample locate(const QImage& image, double t);

// The path steadied: a running average that starts at the first sample (the
// centre when it is "none") and moves `alpha` of the way to each found
// sample ("none" and "center" leave it), and a held position that takes an
// axis of the average only once it is `minMove` or more away. Same length,
// same t and method; positions rounded to 3 decimals.
QList<Sample> smooth(const QList<Sample>& samples, double alpha = kAlpha,
                     double minMove = kMinMove);

// Keyframes of smoothed samples for a clip of `clipSize` (upright pixels)
// on a canvas of `canvas` pixels. A size not above 0 on either side: no
// keyframes, scale 1, panRange 0. A run of samples at one offset gives two
// keyframes, at its start and its end.
Keyframes keyframes(const QList<Sample>& samples, QSizeF clipSize, QSizeF canvas);

// The clip's transform after reframing: the reframe scale, the first
// keyframe's offsets (0 without one), the rotation and flips of `current`,
// no ramp, and the keyframes when there are two or more. Callers store
// nothing when the result isIdentity().
ClipTransform transform(const Keyframes& frames, const std::optional<ClipTransform>& current);

// The reframing worker: one thread, "qor.reframe", where track() reads.
WorkerPool& worker();
// The locating threads, "qor.reframe.locate": up to kLocatingThreads (no
// more than the machine's cores), where trackHere() runs locate() on the
// frames it has read, a few frames ahead of the reading.
inline constexpr int kLocatingThreads = 4;
WorkerPool& locators();

}  // namespace Reframe
