#pragma once
// The timeline body's two scrollbars (see TimelineScrollbar for the shared
// design). Both are children of a TimelineBody, placed on every layout pass
// over the lanes: the vertical bar at the right edge of the main area below
// the 26-point ruler row, the horizontal one along the bottom edge, 12
// points short of the right edge.
//
// Vertical: scrolls `vScroll` (a thumb drag also ends the viewport's
// following of the base lanes, so the drag lasts); its caps resize the
// lanes, trackScale = scale at the drag start × 2^(d / 120), d the travel
// away from the thumb's middle, within 0.6…3; a double-click sets the
// track scale back to 1.
//
// Horizontal: scrolls `hScroll`; its caps zoom while the opposite edge of
// the visible span stays put: the trailing cap moves the right edge by
// dt = translation / L × contentDuration (the span never below 0.25 s), the
// leading cap the left edge (never before 0); the zoom W / span is kept
// within 3…160 and hScroll = zoom × left edge. A double-click fits the
// document's duration into view.
//
// Main thread only.

#include "UI/Timeline/TimelineScrollbar.h"

#include <optional>
#include <utility>

class EditorUIState;
class TimelineBody;

class VerticalTimelineScrollbar : public TimelineScrollbar {
  Q_OBJECT

 public:
  static constexpr qreal kMinThumb = 30;
  static constexpr qreal kPointsPerDoubling = 120;
  static constexpr qreal kTopInset = 26;

  VerticalTimelineScrollbar(EditorUIState& ui, TimelineBody& body);

 protected:
  qreal scroll() const override;
  void setScroll(qreal value) override;
  void capDragStarted(Part cap) override;
  void capDragged(Part cap, qreal translation) override;
  void capDragEnded() override { capStartScale_.reset(); }
  void reset() override;

 private:
  void follow();

  EditorUIState& ui_;
  TimelineBody& body_;
  std::optional<qreal> capStartScale_;
};

class HorizontalTimelineScrollbar : public TimelineScrollbar {
  Q_OBJECT

 public:
  static constexpr qreal kMinThumb = 40;
  static constexpr qreal kTrailingInset = 12;
  static constexpr double kMinSpan = 0.25;  // seconds

  HorizontalTimelineScrollbar(EditorUIState& ui, TimelineBody& body);

  double contentDuration() const { return contentDuration_; }
  double fitDuration() const { return fitDuration_; }

 protected:
  qreal scroll() const override;
  void setScroll(qreal value) override;
  void capDragStarted(Part cap) override;
  void capDragged(Part cap, qreal translation) override;
  void capDragEnded() override { capStart_.reset(); }
  void reset() override;

 private:
  void follow();

  EditorUIState& ui_;
  TimelineBody& body_;
  double contentDuration_ = 60;
  double fitDuration_ = 0;
  std::optional<std::pair<double, double>> capStart_;  // visible start and end, seconds
};
