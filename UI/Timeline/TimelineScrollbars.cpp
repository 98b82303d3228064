#include "UI/Timeline/TimelineScrollbars.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/TimelineBody.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

// ---- Vertical -------------------------------------------------------------------

VerticalTimelineScrollbar::VerticalTimelineScrollbar(EditorUIState& ui, TimelineBody& body)
    : TimelineScrollbar(Qt::Vertical, kMinThumb, QStringLiteral("vScrollbarCap"), Qt::SizeVerCursor,
                        ui.cursors(), ui.viewport(), &body),
      ui_(ui),
      body_(body) {
  setObjectName(QStringLiteral("verticalTimelineScrollbar"));
  setToolTip(
      QStringLiteral("Drag to scroll · drag the ends to resize layers · double-click to reset"));
  connect(&body_, &TimelineBody::laidOut, this, &VerticalTimelineScrollbar::follow);
  connect(&viewport_, &TimelineViewport::vScrollChanged, this, qOverload<>(&QWidget::update));
  follow();
}

void VerticalTimelineScrollbar::follow() {
  const QRectF area = body_.mainArea();
  setGeometry(QRectF(area.right() - kThickness, kTopInset, kThickness,
                     std::max<qreal>(body_.height() - kTopInset, 0))
                  .toAlignedRect());
  setExtent(body_.sizes().lanesHeight, body_.sizes().contentHeight);
  raise();
}

qreal VerticalTimelineScrollbar::scroll() const { return viewport_.vScroll(); }

void VerticalTimelineScrollbar::setScroll(qreal value) {
  viewport_.vFollowBase = false;
  viewport_.setVScroll(value);
  viewport_.lastUserScroll = QDateTime::currentDateTimeUtc();
}

void VerticalTimelineScrollbar::capDragStarted(Part) { capStartScale_ = ui_.trackScale(); }

void VerticalTimelineScrollbar::capDragged(Part cap, qreal translation) {
  if (!capStartScale_) return;
  const qreal d = cap == Part::endCap ? translation : -translation;
  const qreal next = *capStartScale_ * std::pow(2.0, d / kPointsPerDoubling);
  ui_.setTrackScale(std::clamp(next, EditorUIState::kMinTrackScale, EditorUIState::kMaxTrackScale));
}

void VerticalTimelineScrollbar::reset() { ui_.setTrackScale(1); }

// ---- Horizontal -----------------------------------------------------------------

HorizontalTimelineScrollbar::HorizontalTimelineScrollbar(EditorUIState& ui, TimelineBody& body)
    : TimelineScrollbar(Qt::Horizontal, kMinThumb, QStringLiteral("hScrollbarCap"),
                        Qt::SizeHorCursor, ui.cursors(), ui.viewport(), &body),
      ui_(ui),
      body_(body) {
  setObjectName(QStringLiteral("horizontalTimelineScrollbar"));
  setToolTip(QStringLiteral("Drag to pan · drag the ends to zoom · double-click to fit"));
  connect(&body_, &TimelineBody::laidOut, this, &HorizontalTimelineScrollbar::follow);
  connect(&viewport_, &TimelineViewport::hScrollChanged, this, qOverload<>(&QWidget::update));
  follow();
}

void HorizontalTimelineScrollbar::follow() {
  const QRectF area = body_.mainArea();
  setGeometry(QRectF(area.left(), body_.height() - kThickness,
                     std::max<qreal>(area.width() - kTrailingInset, 0), kThickness)
                  .toAlignedRect());
  setExtent(body_.sizes().visibleWidth, body_.sizes().contentWidth);
  contentDuration_ = TimelineBodyGeometry::contentSeconds(body_.metrics());
  fitDuration_ = body_.metrics().totalDuration;
  raise();
}

qreal HorizontalTimelineScrollbar::scroll() const { return viewport_.hScroll(); }

void HorizontalTimelineScrollbar::setScroll(qreal value) {
  viewport_.setHScroll(value);
  viewport_.lastUserScroll = QDateTime::currentDateTimeUtc();
}

void HorizontalTimelineScrollbar::capDragStarted(Part) {
  const qreal pps = ui_.pixelsPerSecond();
  const qreal h = viewport_.hScroll();
  capStart_ = std::pair(h / pps, (h + viewport_.viewportSize.width()) / pps);
}

void HorizontalTimelineScrollbar::capDragged(Part cap, qreal translation) {
  if (!capStart_) return;
  const auto [start, end] = *capStart_;
  const double dt = translation / std::max<qreal>(trackLength(), 1) * contentDuration_;
  double from = start;
  double to = end;
  if (cap == Part::endCap) {
    to = end + dt <= start + kMinSpan ? start + kMinSpan : end + dt;
  } else {
    from = std::min(end - kMinSpan, std::max(start + dt, 0.0));
  }
  const qreal zoom =
      std::clamp<qreal>(viewport_.viewportSize.width() / (to - from),
                        EditorUIState::kMinPixelsPerSecond, EditorUIState::kMaxPixelsPerSecond);
  ui_.setPixelsPerSecond(zoom);
  viewport_.setHScroll(zoom * from);
  viewport_.clamp();
}

void HorizontalTimelineScrollbar::reset() { ui_.zoomToFit(fitDuration_); }
