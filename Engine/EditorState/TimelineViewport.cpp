#include "Engine/EditorState/TimelineViewport.h"

#include <algorithm>
#include <cmath>

namespace {

qreal clampOffset(qreal offset, qreal content, qreal visible) {
  if (std::isnan(offset)) return 0;
  const qreal limit = content - visible;
  return std::min(std::max<qreal>(0, offset), limit > 0 ? limit : 0);
}

}  // namespace

TimelineViewport::TimelineViewport(QObject* parent) : QObject(parent) {}

void TimelineViewport::setHScroll(qreal value) {
  if (value == hScroll_) return;
  hScroll_ = value;
  emit hScrollChanged(hScroll_);
}

void TimelineViewport::setVScroll(qreal value) {
  if (value == vScroll_) return;
  vScroll_ = value;
  emit vScrollChanged(vScroll_);
}

void TimelineViewport::clamp() {
  setHScroll(clampOffset(hScroll_, contentSize.width(), viewportSize.width()));
  setVScroll(clampOffset(vScroll_, contentSize.height(), viewportSize.height()));
}

void TimelineViewport::scrollBy(qreal dx, qreal dy, bool isUser) {
  if (isUser) lastUserScroll = QDateTime::currentDateTimeUtc();
  if (dy != 0) vFollowBase = false;
  // Clamped before writing, so observers see one change per axis.
  setHScroll(clampOffset(hScroll_ + dx, contentSize.width(), viewportSize.width()));
  setVScroll(clampOffset(vScroll_ + dy, contentSize.height(), viewportSize.height()));
}

QPointF TimelineViewport::panOffset(bool panX, bool panY) const {
  return {panX ? -hScroll_ : 0, panY ? -vScroll_ : 0};
}

QDateTime TimelineViewport::distantPast() {
  return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}
