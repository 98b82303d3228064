#pragma once
// The timeline panel of the editor window: the toolbar row (26 points), 10
// points of gap, then the timeline body. The panel owns no document data;
// it keeps three things in step with the shared state:
//  - whether the pointer is over it (EditorUIState::isPointerOverTimeline;
//    leaving also forgets the viewport's pointer x);
//  - the fit of panel height and lane scale, once per loaded document: on
//    first show and on every new load count, a fit on the next event-loop
//    turn and again 0.3 s later (the second one covers a column laid out
//    late); a load also re-arms following the base lanes and forgets a hand
//    sizing of the panel;
//  - the panel's growth when tracks are added (never when sized by hand),
//    eased out over 0.25 s: the shared height walks from the old height to
//    the grown one, and any other write of it (a fit, the resize handle)
//    ends the walk where that write put it. When the tracks that grew it
//    go again (an undo, a delete), the panel eases back to the height it had
//    before, unless it was sized since (by hand, a fit, a load).
//
// The body carries the lane headers (TimelineRail), the razor surface and
// the two scrollbars, each placing itself on the body's layout passes; the
// scrollbars lie above the razor surface.
//
// The root view places it with the height EditorUIState::timelinePanelHeight.
// Main thread only.

#include <QList>
#include <QWidget>

class AnimatedValue;
class EditorUIState;
class HorizontalTimelineScrollbar;
class RazorSurface;
class TimelineRail;
class VerticalTimelineScrollbar;
class KeyBindingsStore;
class ProjectStore;
class TimelineBody;
class TimelinePlayhead;
class TimelineToolbar;

class TimelineStripView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowGap = 10;
  static constexpr int kRefitDelayMs = 300;
  static constexpr double kGrowthSeconds = 0.25;

  // Over shared objects, none owned; all must outlive the panel.
  TimelineStripView(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
                    KeyBindingsStore& keyBindings, QWidget* parent = nullptr);

  TimelineToolbar& toolbar() const { return *toolbar_; }
  TimelineBody& body() const { return *body_; }
  TimelineRail& rail() const { return *rail_; }
  RazorSurface& razorSurface() const { return *razor_; }
  VerticalTimelineScrollbar& verticalScrollbar() const { return *vBar_; }
  HorizontalTimelineScrollbar& horizontalScrollbar() const { return *hBar_; }

  // Fits the panel for the current load count: now + one turn, and 0.3 s later.
  void fitOnOpen();

  // The panel height the growth ease is walking (its value equals the shared
  // height while it runs).
  const AnimatedValue& growth() const { return *growth_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void documentLoaded();
  void documentChanged();

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelineToolbar* toolbar_;
  TimelineBody* body_;
  TimelineRail* rail_;
  RazorSurface* razor_;
  VerticalTimelineScrollbar* vBar_;
  HorizontalTimelineScrollbar* hBar_;
  AnimatedValue* growth_;
  qreal grownTo_ = 0;  // the height the ease last wrote
  qint64 trackSum_ = 0;
  // The growths still standing, oldest first: the track count before each,
  // the height before and the height it grew to.
  struct Growth {
    qint64 sumBefore;
    qreal from;
    qreal to;
  };
  QList<Growth> growths_;
  void easeTo(qreal from, qreal to);
  bool shownOnce_ = false;
};
