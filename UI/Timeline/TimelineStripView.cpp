#include "UI/Timeline/TimelineStripView.h"

#include "Design/Motion.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/RazorSurface.h"
#include "UI/Timeline/TimecodePill.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineRail.h"
#include "UI/Timeline/TimelineScrollbars.h"
#include "UI/Timeline/TimelineToolbar.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

qint64 trackSum(const ProjectState& s) {
  return DocumentQueries::usedVideoTrackCount(s) + DocumentQueries::usedAudioTrackCount(s);
}

}  // namespace

TimelineStripView::TimelineStripView(ProjectStore& store, EditorUIState& ui,
                                     TimelinePlayhead& playhead, KeyBindingsStore& keyBindings,
                                     QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), growth_(new AnimatedValue(0, this)) {
  setObjectName(QStringLiteral("timelineStrip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowGap);
  toolbar_ = new TimelineToolbar(store, ui, playhead, keyBindings);
  body_ = new TimelineBody(store, ui, playhead);
  column->addWidget(toolbar_);
  column->addWidget(body_, 1);
  rail_ = new TimelineRail(store, ui, *body_);
  razor_ = new RazorSurface(store, ui, playhead, *body_);
  vBar_ = new VerticalTimelineScrollbar(ui, *body_);
  hBar_ = new HorizontalTimelineScrollbar(ui, *body_);
  connect(&toolbar_->timecodePill(), &TimecodePill::timeTyped, body_, &TimelineBody::revealTime);

  connect(growth_, &AnimatedValue::changed, this, [this](double height) {
    grownTo_ = height;
    ui_.setTimelinePanelHeight(height);
  });
  // Someone else sized the panel during the ease: their height stands.
  connect(&ui_, &EditorUIState::timelinePanelHeightChanged, this, [this] {
    if (growth_->isRunning() && ui_.timelinePanelHeight() != grownTo_)
      growth_->set(ui_.timelinePanelHeight());
  });

  trackSum_ = trackSum(store_.state());
  connect(&store_, &ProjectStore::loadCountChanged, this, &TimelineStripView::documentLoaded);
  connect(&store_, &ProjectStore::stateChanged, this, &TimelineStripView::documentChanged);
}

void TimelineStripView::fitOnOpen() {
  const qint64 load = store_.loadCount();
  QPointer<TimelineStripView> self(this);
  auto fit = [self, load] {
    if (!self) return;
    const ProjectState& s = self->store_.state();
    self->ui_.fitTimeline(int(DocumentQueries::usedVideoTrackCount(s)),
                          int(DocumentQueries::usedAudioTrackCount(s)), load);
  };
  QTimer::singleShot(0, this, fit);
  QTimer::singleShot(kRefitDelayMs, this, fit);
}

void TimelineStripView::documentLoaded() {
  growths_.clear();
  ui_.viewport().vFollowBase = true;
  ui_.userSizedPanel = false;
  fitOnOpen();
}

void TimelineStripView::documentChanged() {
  const qint64 sum = trackSum(store_.state());
  if (sum == trackSum_) return;
  const qint64 before = trackSum_;
  trackSum_ = sum;
  const qreal from = ui_.timelinePanelHeight();
  if (sum < before) {
    // Fewer tracks: undo the growths made for the tracks that went, while
    // the panel still stands where the last of them left it.
    std::optional<qreal> back;
    while (!growths_.isEmpty() && growths_.last().sumBefore >= sum) {
      const Growth g = growths_.takeLast();
      const qreal standing = back.value_or(from);
      if (ui_.userSizedPanel || standing != g.to) {
        growths_.clear();
        break;
      }
      back = g.from;
    }
    if (back) easeTo(from, *back);
    return;
  }
  const ProjectState& s = store_.state();
  ui_.growTimelineIfNeeded(int(DocumentQueries::usedVideoTrackCount(s)),
                           int(DocumentQueries::usedAudioTrackCount(s)));
  const qreal to = ui_.timelinePanelHeight();
  if (to == from) return;
  growths_.append({before, from, to});
  easeTo(from, to);
}

void TimelineStripView::easeTo(qreal from, qreal to) {
  if (Motion::instant()) {
    ui_.setTimelinePanelHeight(to);
    return;
  }
  // Back to where the panel stood, then eased to the new height.
  grownTo_ = from;
  ui_.setTimelinePanelHeight(from);
  growth_->set(from);
  growth_->to(to, MotionTiming::easeOut(kGrowthSeconds));
}

void TimelineStripView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  ui_.isPointerOverTimeline = true;
}

void TimelineStripView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  ui_.isPointerOverTimeline = false;
  ui_.viewport().pointerX.reset();
}

void TimelineStripView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  fitOnOpen();
}
