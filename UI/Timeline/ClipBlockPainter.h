#pragma once
// Paints the clip blocks of the timeline body: the video block (fill,
// picture strip, waveform, colour strip, name, badges, outline), the audio
// block (fill, waveform, name, outline) and the motion block (fill, name,
// outline), each at its place in lane coordinates, greyed on a locked
// track, and floating translucent at the drag ghost's offset while dragged.
//
// Main thread only. Paints from the document, the editor state and what the
// thumbnail and peak caches already hold; a block whose thumbnails are
// missing asks for them (through the frame request) once per reload key and
// is painted again when they arrive.

#include "Engine/EditorState/TimelineMetrics.h"
#include "UI/Timeline/LaneItems.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class EditorUIState;
class QColor;
class FilmstripCache;
class QPainter;
class WaveformPeaks;
struct ProjectState;
struct VideoClip;
struct MotionClip;
struct AudioClip;

class ClipBlockPainter {
 public:
  // Asks for the frames of a strip: the file, the tiles' source times and
  // the thumbnail pixel height. Never waits.
  using FrameRequest = std::function<void(const QUrl&, const QList<double>&, int)>;

  ClipBlockPainter(const FilmstripCache& filmstrip, WaveformPeaks& peaks, FrameRequest request)
      : filmstrip_(filmstrip), peaks_(peaks), request_(std::move(request)) {}

  // Whether a media file is offline (the missing-media look); by default
  // the shared availability tracker's answer.
  using OfflineProbe = std::function<bool(const QUrl&)>;
  static OfflineProbe sharedAvailability();
  void setOfflineProbe(OfflineProbe probe) { offline_ = std::move(probe); }
  const OfflineProbe& offlineProbe() const { return offline_; }
  bool isOffline(const QUrl& url) const { return offline_ && offline_(url); }
  // Where an offline file was, as its label says it ("moved on NAME", "on
  // NAME", "can’t be found"), from the shared tracker.
  static QString placeText(const QUrl& url);

  // Forgets what was remembered of the previous document; call on every
  // document change.
  void documentChanged() { linkOffsets_.clear(); }
  // Forgets the thumbnail asks of the files `urls`, so blocks whose frames
  // failed while a file was missing ask again once it is back.
  void forgetRequests(const QList<QUrl>& urls);

  // The block of `item` in lane coordinates, before any drag offset.
  static QRectF blockRect(const LaneItemIndex::Item& item, const ProjectState& state,
                          const TimelineMetrics& metrics);

  // Paints `items` (the built ones) with `p` in lane coordinates: the blocks
  // at rest first, then the dragged ones above them.
  // `pass`: everything, only the blocks at rest, or only the dragged ones.
  enum class Pass { all, rest, ghosts };
  void paint(QPainter& p, const QList<LaneItemIndex::Item>& items, const ProjectState& state,
             const TimelineMetrics& metrics, const EditorUIState& ui,
             const std::optional<QUuid>& hovered = std::nullopt, Pass pass = Pass::all);

 private:
  void paintItem(QPainter& p, const LaneItemIndex::Item& item, const ProjectState& state,
                 const TimelineMetrics& metrics, const EditorUIState& ui, bool ghosted,
                 bool hovered);
  void paintAudio(QPainter& p, const QRectF& r, const AudioClip& sound, const ProjectState& state);
  void paintMotion(QPainter& p, const QRectF& r, const MotionClip& motion, const EditorUIState& ui,
                   bool lit, qreal pps);
  void paintVideo(QPainter& p, const QRectF& r, const VideoClip& clip, const ProjectState& state,
                  const TimelineMetrics& metrics);
  void paintFilmstrip(QPainter& p, const QRectF& r, const VideoClip& clip, qreal pps);
  void paintWaveform(QPainter& p, const QRectF& area, const QUrl& url, double sourceStart,
                     double sourceDuration, const QColor& colour);

  const FilmstripCache& filmstrip_;
  WaveformPeaks& peaks_;
  FrameRequest request_;
  std::optional<double> linkOffset(const QUuid& id, const ProjectState& state);

  QHash<QUuid, QString> stripKeys_;
  QHash<QUuid, std::optional<double>> linkOffsets_;  // of the current document
  OfflineProbe offline_ = sharedAvailability();      // the reload key each strip last asked with
};
