#pragma once
// Shots of a reference video from its coarse frame measurements (about two
// sampled frames a second): where each shot starts, how long it lasts, how
// bright and saturated it is and how it begins (a hard cut, a dissolve, a
// fade); hard cuts placed on their exact frame by reading the file frame by
// frame around each; the pacing the shots make.
//
// One frame distance (0…1) serves finding boundaries, classifying them and
// refining them: the larger of a histogram distance (luma 0.6, the mean of
// red, green and blue 0.4, each the sum of absolute bin differences ÷ 200)
// and a mean-colour distance (6 × the summed channel differences ÷ 765).
//
// Boundaries: a change (the distance between neighbouring frames) of at
// least 0.05 that stands out from the 6 changes on each side (it is not
// below 3.2 × their lower quartile, unless that is under 0.05), at least
// 0.4 s after the last accepted boundary; a change right after a boundary
// that moves the picture further from the shot before continues that
// transition instead. Both frames of a boundary under 6 IRE (or over 94)
// make a fade; neighbouring changes whose mean exceeds 0.4 × the boundary's
// make a dissolve; else a cut.
//
// Refinement looks at thumbnails of at most 96 pixels, every hard cut in
// time order (at most the first kRefinedCuts), 0.5 s either side of the
// coarse cut on the file's nominal frame grid (capped at 120 per second, 30
// when the rate is unknown), and moves the cut to the sharpest change when
// there is one, never within a frame of the neighbouring shots' starts. The
// thumbnails come from the coarse pass itself where it kept them
// (CutWindows: every picture it decodes around each change large enough to
// be a boundary), else from one FrameGrabber reading the file forward.
//
// Nothing here throws; missing data gives a neutral answer (an empty
// histogram compares as 0, a frame that does not decode is skipped, a cut
// without a clear change keeps its coarse time, an unreadable file keeps
// every coarse time).
//
// Thread contract: the free functions but refine() are pure and run on any
// thread. refine() over a file may block on decoding (a second of video per
// cut the pass did not keep): run it on the analysis worker, never on the
// main thread or Qt's global pool. A CutWindows is used from one thread at
// a time.

#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/Shot.h"
#include "Platform/Cancel.h"
#include "Platform/Media/MediaAsset.h"

#include <QImage>
#include <QList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace StyleReference {

inline constexpr double kSmallestBoundaryChange = 0.05;
inline constexpr int kLocalWindow = 6;
inline constexpr double kLocalActivity = 3.2;
inline constexpr double kShortestShot = 0.4;
inline constexpr double kDarkFadeIre = 6;
inline constexpr double kBrightFadeIre = 94;
inline constexpr double kDissolveShare = 0.4;
inline constexpr double kSmallestShotSeconds = 0.01;
inline constexpr double kRefineWindow = 0.5;
inline constexpr int kRefineThumbnail = 96;
inline constexpr int kRefinedCuts = 150;

// Sum of absolute bin differences ÷ 200 (0 identical, 1 no overlap); 0 when
// `a` is empty or the lists differ in length.
double diff(const QList<double>& a, const QList<double>& b);
// min(1, 0.6 × luma + 0.4 × the mean of the colour channels' diffs).
double distance(const Measure::Histogram& a, const Measure::Histogram& b);
// min(1, max(histogram distance, mean-colour distance)).
double distance(const Measure::FrameMeasurement& a, const Measure::FrameMeasurement& b);

// How the shot starting at frame `boundary` begins; `distances` is the
// change list (n − 1 entries for n frames). Out of range: cut.
Transition classify(int boundary, const QList<double>& distances,
                    const QList<Measure::FrameMeasurement>& frames);

// The shots of the frames (in time order) of a reference `totalSeconds`
// long. The first shot starts at the first frame's time and begins with a
// cut; no shot is frame-exact.
QList<Shot> detectShots(const QList<Measure::FrameMeasurement>& frames, double totalSeconds);

// Of frames read one after another, the index i ≥ 1 of the largest change
// from frame i − 1 (the earlier on a tie), when it is at least 0.05; none
// for fewer than 3 frames.
std::optional<int> sharpestChange(const QList<Measure::FrameMeasurement>& frames);

// The frame grid refinement steps on: the nominal rate when above 1,
// capped at 120; otherwise 30 frames per second.
double refinementRate(double nominalFrameRate);

// The measured thumbnail shown at `seconds`, its timeSeconds the picture's
// own time; none when nothing decodes there. Asked at increasing times.
using ThumbnailSource = std::function<std::optional<Measure::FrameMeasurement>(double seconds)>;

// The exact time of the cut near `t`: thumbnails from ⌊(t − 0.5) ÷ step⌋ ×
// step (not before 0) to t + 0.5 in steps of 1/fps, each asked at the middle
// of its frame; a picture within a quarter step of the one before is the
// same picture again and is dropped. The time of the kept thumbnail at
// sharpestChange, or none.
std::optional<double> refineCut(double t, const ThumbnailSource& source, double fps);

// Every hard cut after the first shot, in order, the first kRefinedCuts of
// them, refined through `source` on the grid of `fps` and clamped a frame
// inside the neighbouring shots' starts (frameExact then true); then every
// duration follows from the next start (or the total), at least 0.01 s.
QList<Shot> refine(QList<Shot> shots, const ThumbnailSource& source, double fps,
                   double totalSeconds);

// The refinement's thumbnails kept during the coarse pass, so that no cut's
// window is read again. The pass gives it every picture it decodes
// (picture(), in presentation order, thumbnails of at most
// kRefineThumbnail pixels) and each coarse frame's change from the one
// before (coarse()). The latest second or so of pictures is held as
// thumbnails; a coarse change of at least kSmallestBoundaryChange (every
// boundary detectShots can find has one) keeps, measured, every picture
// within a refine window, 0.05 s (a shot keeps its time to 0.1 s) and two
// frames of its time, those before it from the held ones. Used from one
// thread at a time.
class CutWindows {
 public:
  explicit CutWindows(double fps);  // the refinement's grid (refinementRate)

  // A picture the pass decoded; `follows` false when pictures may be
  // missing between it and the last one given (a seek).
  void picture(double seconds, const QImage& thumbnail, bool follows);
  // A coarse frame at `seconds` (its picture's time) changed by `change`
  // from the coarse frame before it.
  void coarse(double seconds, double change);

  // The measured thumbnail shown at `seconds` (the latest kept picture at
  // or before it), when the kept pictures tell: that one and the next
  // picture decoded after it are both kept. None when they do not.
  std::optional<Measure::FrameMeasurement> shown(double seconds) const;

 private:
  struct Held {
    qint64 sequence = 0;  // gaps in the numbering where pictures may be missing
    double seconds = 0;
    QImage thumbnail;
  };
  struct Kept {
    qint64 sequence = 0;
    Measure::FrameMeasurement measured;
  };
  void keep(const Held& held);

  double step_;
  qint64 sequence_ = -1;
  bool gap_ = false;  // pictures may be missing before the next one
  double lastSeconds_ = 0;
  double keepUntil_ = -1;  // pictures up to this time go to kept_ as they come
  std::deque<Held> held_;
  std::vector<Kept> kept_;  // in presentation order
};

// How the file refinement got its thumbnails.
struct RefineReading {
  int fromPass = 0;  // thumbnails CutWindows answered
  int fromFile = 0;  // thumbnails decoded by reading the file again
  bool fileOpened = false;
};

// The same over the asset's file: its first video track's nominal rate;
// each thumbnail from `pass` when it tells, else from one FrameGrabber of
// kRefineThumbnail pixels for all cuts (opened at the first thumbnail
// `pass` cannot give), measured with Measure::frame. A file that does not
// load or open keeps the coarse times of the cuts `pass` does not cover
// (durations still follow the starts). `cancel`, when raised, ends the
// reading; the cuts not reached keep their coarse times. `reading`, when
// given, is told where the thumbnails came from.
QList<Shot> refine(const QList<Shot>& shots, const MediaAssetPtr& asset, double totalSeconds,
                   const CancelFlag& cancel = {}, const CutWindows* pass = nullptr,
                   RefineReading* reading = nullptr);

// Sorted value at index round((count − 1) × p), clamped; 0 for an empty list.
double percentile(const QList<double>& sorted, double p);

// The pacing of the shots over `seconds` of runtime; none without shots or
// without a positive runtime.
std::optional<Pacing> pacing(const QList<Shot>& shots, double seconds);

}  // namespace StyleReference
