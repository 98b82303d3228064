#pragma once
// The pictures of a caption card's look tiles: every caption look drawn on
// the group's most telling caption line, over the frame of the user's
// footage under it, cut to a band around the caption.
//
// prepare() picks the sample on the main thread (the clip with most words
// among the first eight by start, the moment 0.2-0.3 s into it, the video
// clip under that moment on the lowest track), fetches that one plate frame
// through the filmstrip cache (which waits while the player plays, so the
// tiles stay grey during playback), then hands the looks to one job on the
// previews' own pool of one thread: a card never runs more than one render
// at a time, and QPainter's own helpers on Qt's global pool are never
// waited on from a job of that pool. Each picture comes back to the main
// thread as it is done and lands in images() if the object still exists;
// an object released mid-render makes its job stop before the next look.
// The pool stops with the application object (a post routine).
//
// Pictures: the canvas is 1120 px wide (640 for 9:16) at the project's
// shape; each picture is the centred band 0.42 of its width by 0.42 of its
// height around the caption's y, carrying a device pixel ratio of 2 (its
// point size is half its pixel size). Rendered once per object: later
// prepare() calls, another look picked, or new text render nothing.
//
// Thread contract: the object lives on the main thread; the static
// functions touch only their arguments and run on any thread.

#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/VideoClip.h"
#include "Engine/Takes/CaptionTakes.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class FilmstripCache;

class CaptionLookPreviews : public QObject {
  Q_OBJECT

 public:
  static inline const QString kFallbackText = QStringLiteral("The words as they are spoken");
  static constexpr double kBand = 0.42;  // of the canvas, each way
  static constexpr int kSampleClips = 8;

  // What a card shows: the line, its word times, the timeline moment and
  // the footage under it.
  struct Sample {
    QString text = kFallbackText;
    std::optional<QList<MotionLayer::KaraokeWord>> words;
    double time = 0.3;  // timeline seconds
    std::optional<VideoClip> plate;
    bool operator==(const Sample&) const = default;
  };

  // `frames`: where the plate comes from (none: FilmstripCache::shared()).
  explicit CaptionLookPreviews(FilmstripCache* frames = nullptr, QObject* parent = nullptr);
  ~CaptionLookPreviews() override;

  // The finished picture of each look, by style id; entries are only added.
  const QHash<QString, QImage>& images() const { return images_; }
  bool prepared() const { return prepared_; }
  // Whether the job went through every look.
  bool done() const { return done_; }

  // Starts the rendering the first time; every later call returns at once.
  void prepare(const CaptionTakes::Group& group, const ProjectState& state);

  // 1120 (640 for 9:16) wide, height width × H / W rounded half away from 0.
  static QSize previewCanvas(CanvasRatio ratio);
  // The band of `canvas` centred on a caption at frame fraction `y` (from
  // the top), kept inside the canvas; top-left origin.
  static QRect band(QSize canvas, double y);
  // Words of the first text layer's text split at spaces (empty pieces
  // dropped); 0 without a text layer or text.
  static int wordCount(const MotionClip& clip);
  // The sample of the group `motionIDs` in `state`.
  static Sample sample(const QList<QUuid>& motionIDs, const ProjectState& state);
  // The video clip on the lowest track whose span holds timeline time `t`
  // (the earlier in the list on a tie), or none.
  static std::optional<VideoClip> plateClip(const ProjectState& state, double t);
  // The source time of `clip` at timeline time `t`.
  static double plateTime(const VideoClip& clip, double t);
  // The words a look is drawn with: `words` when there are any, else the
  // text's pieces sharing the first 2 s evenly.
  static QList<MotionLayer::KaraokeWord> sampleWords(
      const QString& text, const std::optional<QList<MotionLayer::KaraokeWord>>& words);
  // The sample layer in `look`: text, words, then the look applied.
  static MotionLayer styledLayer(const TextStyles::Style& look, const QString& text,
                                 const std::optional<QList<MotionLayer::KaraokeWord>>& words,
                                 double canvasHeight);
  // The second word's start + 0.05 s, else 0.35 s.
  static double renderTime(const MotionLayer& styled);
  // One look's picture over `plate` (null: the dark ground); null when the
  // renderer draws nothing.
  static QImage render(const TextStyles::Style& look, const QString& text,
                       const std::optional<QList<MotionLayer::KaraokeWord>>& words,
                       const QImage& plate, QSize canvas);

  // Stops the pool: drops the jobs not begun and waits for the running one.
  static void stopWork();

 signals:
  // The picture of `styleID` arrived in images().
  void imageReady(const QString& styleID);
  // The job went through every look (done() holds).
  void finished();

 private:
  static QCoro::Task<> run(QPointer<CaptionLookPreviews> self, FilmstripCache* frames,
                           CanvasRatio ratio, Sample sample, QList<TextStyles::Style> looks,
                           CancelFlag released);
  void deliver(const QString& styleID, const QImage& image);
  void finish();

  FilmstripCache* frames_ = nullptr;
  QHash<QString, QImage> images_;
  bool prepared_ = false;
  bool done_ = false;
  CancelFlag released_;
};
