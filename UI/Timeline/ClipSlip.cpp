#include "UI/Timeline/ClipSlip.h"

#include "Design/Timecode.h"
#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipTrim.h"

#include <algorithm>
#include <cmath>

ClipSlip::ClipSlip(ProjectStore& store, EditorUIState& ui, const QUuid& id,
                   std::optional<double> sourceLength)
    : store_(store), ui_(ui), id_(id), sourceLength_(sourceLength), base_(store.state()) {
  if (const qsizetype i = base_.clips.indexOfId(id_); i >= 0 && base_.clips.at(i).linkID) {
    const std::optional<QUuid>& link = base_.clips.at(i).linkID;
    for (const AudioClip& a : base_.audio) {
      if (a.linkID != link) continue;
      if (!DocumentQueries::isLockedAudioTrack(base_, a.track)) {
        soundID_ = a.id;
        soundLength_ = mediaLength(base_, a.id);
      }
      break;
    }
  }
  hScrollAtStart_ = ui_.viewport().hScroll();
  ui_.autoscroller().begin(&ui_.viewport());
  ui_.select({id_}, id_);
  cursorOwner_ = QStringLiteral("clipDrag.") + id_.toString(QUuid::WithoutBraces);
  ui_.cursors().set(Qt::SizeHorCursor, cursorOwner_);
}

ClipSlip::~ClipSlip() {
  if (!ended_) finish();
}

double ClipSlip::slipAmount(const VideoClip& clip, double seconds,
                            std::optional<double> sourceLength) {
  if (!std::isfinite(seconds)) return 0;
  const double speed = clip.playRate();
  double g = std::max(speed * seconds, -clip.sourceStart);
  // A clip already past its media's end (relinked to a shorter file) may
  // slip earlier but not further past it.
  if (sourceLength)
    g = std::min(g, std::max(*sourceLength - clip.sourceStart - clip.sourceDuration, 0.0));
  return g;
}

double ClipSlip::soundBound(const AudioClip& sound, double amount,
                            std::optional<double> soundLength) {
  double g = std::max(amount, std::min(-sound.sourceStart, 0.0));
  if (soundLength)
    g = std::min(g, std::max(*soundLength - sound.sourceStart - sound.sourceDuration, 0.0));
  return g;
}

void ClipSlip::change(qreal translationX, QPointF viewportPoint) {
  if (ended_) return;
  const qreal pps = std::max<qreal>(ui_.pixelsPerSecond(), 1e-9);
  const double dx = translationX + ui_.viewport().hScroll() - hScrollAtStart_;
  const double s = -dx / pps;
  ProjectState next = base_;
  const qsizetype i = next.clips.indexOfId(id_);
  double inPoint = 0;
  if (i >= 0) {
    VideoClip& clip = next.clips[i];
    double g = slipAmount(clip, s, sourceLength_);
    const qsizetype j = soundID_ ? next.audio.indexOfId(*soundID_) : -1;
    if (j >= 0) g = soundBound(next.audio.at(j), g, soundLength_);
    if (g != 0) {
      clip.sourceStart += g;
      if (j >= 0) next.audio[j].sourceStart += g;
    }
    inPoint = clip.sourceStart;
  }
  store_.setState(next);
  const QString primary =
      QStringLiteral("slip ") + (s < 0 ? u'-' : u'+') + Timecode::format(std::abs(s), kReadoutFps);
  ui_.dragReadout().show(primary,
                         QStringLiteral("source ") + Timecode::format(inPoint, kReadoutFps),
                         viewportPoint.x(), viewportPoint.y());
}

void ClipSlip::finish() {
  if (ended_) return;
  ended_ = true;
  ui_.cursors().clear(cursorOwner_);
  ui_.autoscroller().end();
  ui_.dragReadout().hide();
  store_.commitLive(base_);
}
