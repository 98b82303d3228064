#include "Engine/EditorState/DragFeedback.h"

#include <algorithm>

void DragGhost::setDraggingIDs(const QSet<QUuid>& ids) {
  if (ids == draggingIDs_) return;
  draggingIDs_ = ids;
  emit draggingIDsChanged();
}

void DragGhost::setDxSeconds(double seconds) {
  if (seconds == dxSeconds_) return;
  dxSeconds_ = seconds;
  emit dxSecondsChanged(dxSeconds_);
}

void DragGhost::setVideoRowDelta(int rows) {
  if (rows == videoRowDelta_) return;
  videoRowDelta_ = rows;
  emit videoRowDeltaChanged(videoRowDelta_);
}

void DragGhost::setAudioRowDelta(int rows) {
  if (rows == audioRowDelta_) return;
  audioRowDelta_ = rows;
  emit audioRowDeltaChanged(audioRowDelta_);
}

void DragGhost::setMode(EditorOps::DropMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit modeChanged(mode_);
}

void DragGhost::reset() {
  setDraggingIDs({});
  setDxSeconds(0);
  setVideoRowDelta(0);
  setAudioRowDelta(0);
  setMode(EditorOps::DropMode::overwrite);
}

void MarqueeState::setRect(const std::optional<QRectF>& rect) {
  if (rect == rect_) return;
  rect_ = rect;
  emit rectChanged();
}

void DragReadout::setInfo(const std::optional<Info>& info) {
  if (info == info_) return;
  info_ = info;
  emit infoChanged();
}

void DragReadout::show(const QString& primary, const std::optional<QString>& secondary, qreal x,
                       qreal y) {
  setInfo(Info{primary, secondary, x, y});
}

QPointF DragReadout::bubbleOffset(const Info& info, const QSizeF& viewportSize) {
  const qreal x =
      std::min(std::max<qreal>(viewportSize.width() - 96, 8), std::max<qreal>(info.x + 16, 8));
  const qreal y =
      std::min(std::max<qreal>(viewportSize.height() - 40, 8), std::max<qreal>(info.y - 34, 8));
  return {x, y};
}
