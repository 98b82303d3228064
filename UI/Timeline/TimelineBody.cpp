#include "UI/Timeline/TimelineBody.h"

#include "Design/HoverEases.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Library/FilmstripCache.h"
#include "Engine/Library/LibraryDrop.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipDrag.h"
#include "UI/Timeline/ClipFade.h"
#include "UI/Timeline/ClipSlip.h"
#include "UI/Timeline/MotionResize.h"
#include "UI/Timeline/PlayheadPager.h"
#include "UI/Timeline/TimelinePlayhead.h"
#include "UI/Timeline/WaveformBars.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QToolTip>

#include <cmath>

using namespace TimelineBodyGeometry;

TimelineBody::TimelineBody(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
                           qreal railWidth, QWidget* parent)
    : QWidget(parent),
      store_(store),
      ui_(ui),
      playhead_(playhead),
      viewport_(ui.viewport()),
      railWidth_(railWidth) {
  setObjectName(QStringLiteral("timelineBody"));
  setMouseTracking(true);
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(int(kLanesTop));
  // The shared cache lives for the whole process.
  filmstrip_ = std::shared_ptr<FilmstripCache>(&FilmstripCache::shared(), [](FilmstripCache*) {});
  peaks_ = new WaveformPeaks(this);
  // A chip's hover eases in its own area: the body is never painted whole for it.
  chipHover_ = new HoverEases(MotionTiming::easeOut(0.12), this);
  connect(chipHover_, &HoverEases::moved, this,
          [this](const QString& id) { update(chipArea(QUuid::fromString(id))); });
  blockPainter_ = std::make_unique<ClipBlockPainter>(
      *filmstrip_, *peaks_, [this](const QUrl& url, const QList<double>& times, int pixels) {
        requestFrames(url, times, pixels);
      });
  connect(peaks_, &WaveformPeaks::loaded, this, &TimelineBody::mediaArrived);
  DragGhost& ghost = ui_.dragGhost();
  connect(&ghost, &DragGhost::draggingIDsChanged, this, qOverload<>(&QWidget::update));
  connect(&ghost, &DragGhost::dxSecondsChanged, this, qOverload<>(&QWidget::update));
  connect(&ghost, &DragGhost::videoRowDeltaChanged, this, qOverload<>(&QWidget::update));
  connect(&ghost, &DragGhost::audioRowDeltaChanged, this, qOverload<>(&QWidget::update));
  connect(&ghost, &DragGhost::modeChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_.dragReadout(), &DragReadout::infoChanged, this, qOverload<>(&QWidget::update));
  pager_ = new PlayheadPager(
      playhead_, viewport_, [this] { return metrics_.pps; }, this);

  connect(&store_, &ProjectStore::stateChanged, this, &TimelineBody::documentChanged);
  for (auto signal : {&EditorUIState::pixelsPerSecondChanged, &EditorUIState::trackScaleChanged})
    connect(&ui_, signal, this, &TimelineBody::relayout);
  videoOffer_ = new AnimatedValue(0, this);
  audioOffer_ = new AnimatedValue(0, this);
  for (bool audio : {false, true}) {
    AnimatedValue* offer = audio ? audioOffer_ : videoOffer_;
    connect(offer, &AnimatedValue::changed, this, [this, audio] {
      QRect& last = offerPainted_[audio ? 1 : 0];
      const QRect area = offeredLaneArea(audio);
      update(area.united(last));
      last = area;
    });
    // A lane faded out leaves the layout.
    connect(offer, &AnimatedValue::finished, this, [this, offer] {
      if (offer->value() == 0) relayout();
    });
  }
  connect(&ui_, &EditorUIState::dragSpawnVideoChanged, this, [this] { laneOfferChanged(false); });
  connect(&ui_, &EditorUIState::dragSpawnAudioChanged, this, [this] { laneOfferChanged(true); });
  connect(&ui_, &EditorUIState::toolChanged, this, [this] {
    // A grabber that goes away while hovered releases its cursor.
    if (ui_.tool() != EditorUIState::Tool::select && grabberHovered_) {
      grabberHovered_ = false;
      ui_.cursors().clear(QStringLiteral("playheadGrabber"));
    }
    update();
  });
  connect(&viewport_, &TimelineViewport::hScrollChanged, this, &TimelineBody::refreshWindow);
  connect(&viewport_, &TimelineViewport::vScrollChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_.marquee(), &MarqueeState::rectChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_.razorHover(), &RazorHover::timeChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_.snapIndicator(), &SnapIndicator::timeChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_, &EditorUIState::selectedIDsChanged, this, qOverload<>(&QWidget::update));
  // Offline files take the missing-media look; files that come back are
  // drawn from their media again.
  connect(&MediaAvailability::shared(), &MediaAvailability::offlineURLsChanged, this, [this] {
    ++restEpoch_;
    update();
  });
  // What failed to load while a file was missing is asked for again.
  connect(&MediaAvailability::shared(), &MediaAvailability::cameBack, this,
          [this](const QList<QUrl>& urls) {
            peaks_->forgetFailures(urls);
            blockPainter_->forgetRequests(urls);
          });
  connect(&MediaAvailability::shared(), &MediaAvailability::reconnectEpochChanged, this, [this] {
    ++restEpoch_;
    update();
  });
  double shownTime = playhead_.currentTime();
  connect(&playhead_, &TimelinePlayhead::currentTimeChanged, this,
          [this, shownTime](double) mutable {
            playheadMoved(shownTime);
            shownTime = playhead_.currentTime();
          });
  documentChanged();
}

TimelineBody::~TimelineBody() {
  clipDrag_.reset();  // a drag in progress ends without a drop
  clearHover();
}

void TimelineBody::setFilmstripCache(std::shared_ptr<FilmstripCache> cache) {
  if (!cache) return;
  filmstrip_ = std::move(cache);
  auto painter = std::make_unique<ClipBlockPainter>(
      *filmstrip_, *peaks_, [this](const QUrl& url, const QList<double>& times, int pixels) {
        requestFrames(url, times, pixels);
      });
  painter->setOfflineProbe(blockPainter_->offlineProbe());
  blockPainter_ = std::move(painter);
  ++restEpoch_;
  update();
}

void TimelineBody::requestFrames(const QUrl& url, const QList<double>& times, int pixelHeight) {
  auto load = [](QPointer<TimelineBody> self, std::shared_ptr<FilmstripCache> cache, QUrl url,
                 QList<double> times, int pixelHeight) -> QCoro::Task<> {
    // The task is built before the await (g++ 12 and awaited temporaries).
    QCoro::Task<QList<std::optional<QImage>>> making =
        cache->frames(std::move(url), std::move(times), pixelHeight);
    co_await std::move(making);
    if (self) self->mediaArrived();
  };
  load(QPointer<TimelineBody>(this), filmstrip_, url, times, pixelHeight);
}

QRectF TimelineBody::mainArea() const {
  return QRectF(railWidth_ + kRailGap, 0, sizes_.visibleWidth, height());
}

QPointF TimelineBody::toLanes(QPointF p) const {
  return {p.x() - (railWidth_ + kRailGap) + viewport_.hScroll(),
          p.y() - kLanesTop + viewport_.vScroll()};
}

QPointF TimelineBody::toRuler(QPointF p) const {
  return {p.x() - (railWidth_ + kRailGap) + viewport_.hScroll(), p.y()};
}

const QList<LaneItemIndex::Item>& TimelineBody::builtItems() const {
  if (!index_) index_ = std::make_unique<LaneItemIndex>(store_.state());
  if (!built_) built_ = index_->built(metrics_, window_);
  return *built_;
}

void TimelineBody::documentChanged() {
  ++restEpoch_;
  blockPainter_->documentChanged();
  extent_ = DocumentExtent::of(store_.state());
  index_.reset();
  built_.reset();
  relayout();
}

void TimelineBody::laneOfferChanged(bool audio) {
  const bool raised = audio ? ui_.dragSpawnAudio() : ui_.dragSpawnVideo();
  if (raised)
    (audio ? audioOfferAt_ : videoOfferAt_) =
        audio ? extent_.usedAudioTracks : extent_.usedVideoTracks;
  (audio ? audioOffer_ : videoOffer_)->to(raised ? 1 : 0, MotionTiming::easeOut(kLaneOfferSeconds));
  relayout();
}

double TimelineBody::laneOffer(bool audio) const {
  return (audio ? audioOffer_ : videoOffer_)->value();
}

QRect TimelineBody::offeredLaneArea(bool audio) const {
  const int used = audio ? extent_.usedAudioTracks : extent_.usedVideoTracks;
  const int count = audio ? metrics_.audioTrackCount : metrics_.videoTrackCount;
  if (count <= used) return {};
  const qreal top = audio ? metrics_.audioTrackTop(count - 1) : metrics_.videoTrackTop(count - 1);
  const qreal h = audio ? metrics_.audioLaneHeight() : metrics_.videoLaneHeight();
  const QRectF area = mainArea();
  const QRectF lane(area.left(), kLanesTop + top - viewport_.vScroll(), area.width(), h);
  const QRectF lanes(area.left(), kLanesTop, area.width(), sizes_.lanesHeight);
  return lane.intersected(lanes).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void TimelineBody::relayout() {
  TimelineMetrics next = TimelineBodyGeometry::metrics(extent_, ui_);
  // A lane fading out keeps its place, unless a clip now uses its track.
  auto keepFading = [](int& count, bool raised, AnimatedValue& offer, int used, int at) {
    if (raised || offer.value() <= 0) return;
    if (used != at) {
      offer.set(0);
      return;
    }
    if (count < TimelineBodyGeometry::kMaxTracks) ++count;
  };
  keepFading(next.videoTrackCount, ui_.dragSpawnVideo(), *videoOffer_, extent_.usedVideoTracks,
             videoOfferAt_);
  keepFading(next.audioTrackCount, ui_.dragSpawnAudio(), *audioOffer_, extent_.usedAudioTracks,
             audioOfferAt_);
  if (next != metrics_) built_.reset();
  metrics_ = next;
  sizes_ = TimelineBodyGeometry::sizes(width(), height(), railWidth_, metrics_);
  syncViewport(viewport_, sizes_);
  if (isVisible() && window())
    viewport_.globalFrame = QRectF(mapTo(window(), QPointF(railWidth_ + kRailGap, kLanesTop)),
                                   QSizeF(sizes_.visibleWidth, sizes_.lanesHeight));
  refreshWindow();
  update();
  emit laidOut();
}

void TimelineBody::refreshWindow() {
  const TimeRange next =
      TimelineBodyGeometry::builtWindow(viewport_.hScroll(), sizes_.visibleWidth, metrics_.pps);
  if (next != window_) {
    window_ = next;
    built_.reset();
  }
  update();
}

void TimelineBody::playheadMoved(double oldTime) {
  // Only the old and new line with their caps need drawing again.
  const qreal left = railWidth_ + kRailGap - viewport_.hScroll();
  const qreal reach = RulerLayout::kCapWidth / 2 + 2;
  for (double t : {oldTime, playhead_.currentTime()}) {
    const qreal x = left + t * metrics_.pps;
    update(QRectF(x - reach, 0, 2 * reach, height()).toAlignedRect());
  }
}

void TimelineBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TimelineBody::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  relayout();
}

TimelineBody::RestKey TimelineBody::restKey() const {
  RestKey k;
  k.epoch = restEpoch_;
  k.size = size();
  k.dpr = devicePixelRatioF();
  k.hScroll = viewport_.hScroll();
  k.vScroll = viewport_.vScroll();
  k.metrics = metrics_;
  k.selection = ui_.selectedIDs();
  k.dragging = ui_.dragGhost().draggingIDs();
  k.tool = ui_.tool();
  k.hoveredClip = hoveredClip_;
  k.hoveredTransition = hoveredTransition_;
  k.hoveredMarker = hoveredMarker_;
  k.hoveredFade = hoveredFade_;
  k.motionFocus = ui_.motionFocus();
  k.ghostTime = ghostTime_;
  k.grabberHovered = grabberHovered_;
  k.capHovered = capHovered_;
  k.playhead = playhead_.currentTime();
  return k;
}

void TimelineBody::paintScene(QPainter& p, const QRect& exposed,
                              ClipBlockPainter::Pass pass) const {
  p.fillRect(exposed, QorColors::bg);
  const QRectF area = mainArea();
  p.save();
  p.setClipRect(QRectF(area.left(), 0, area.width(), RulerLayout::kHeight));
  paintRuler(p, QRectF(exposed));
  p.restore();
  p.save();
  p.setClipRect(QRectF(area.left(), kLanesTop, area.width(), sizes_.lanesHeight));
  paintLanes(p, pass);
  p.restore();
}

void TimelineBody::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRectF area = mainArea();
  if (ui_.dragGhost().draggingIDs().isEmpty()) {
    restLayer_ = QImage();
    restLayerKey_.reset();
    paintScene(p, event->rect(), ClipBlockPainter::Pass::all);
  } else {
    const RestKey key = restKey();
    if (restLayerKey_ != key) {
      restLayer_ = QImage((QSizeF(size()) * key.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      restLayer_.setDevicePixelRatio(key.dpr);
      QPainter rest(&restLayer_);
      paintScene(rest, rect(), ClipBlockPainter::Pass::rest);
      restLayerKey_ = key;
    }
    p.drawImage(
        event->rect(), restLayer_,
        QRectF(QPointF(event->rect().topLeft()) * key.dpr, QSizeF(event->rect().size()) * key.dpr));
    p.save();
    p.setClipRect(QRectF(area.left(), kLanesTop, area.width(), sizes_.lanesHeight));
    paintLanes(p, ClipBlockPainter::Pass::ghosts);
    p.restore();
  }
  p.save();
  p.setClipRect(area);
  paintOverlays(p);
  p.restore();
}

bool TimelineBody::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (!tip.isEmpty())
      QToolTip::showText(help->globalPos(), tip, this);
    else
      QToolTip::hideText();
    return true;
  }
  if (event->type() == QEvent::NativeGesture && pinch(static_cast<QNativeGestureEvent*>(event)))
    return true;
  return QWidget::event(event);
}

bool TimelineBody::pinch(QNativeGestureEvent* event) {
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      pinchMagnification_ = 1;
      return true;
    case Qt::ZoomNativeGesture: {
      // Each step is a relative change; the zoom follows the product.
      pinchMagnification_ *= 1 + event->value();
      if (std::abs(pinchMagnification_ - 1) < kMinPinchChange) return true;
      ui_.zoomGesture(pinchMagnification_);
      return true;
    }
    case Qt::EndNativeGesture:
      pinchMagnification_ = 1;
      ui_.zoomGestureBase.reset();  // the next pinch starts from the zoom then current
      return true;
    default:
      return false;
  }
}

void TimelineBody::revealTime(double seconds) { pager_->reveal(seconds); }
