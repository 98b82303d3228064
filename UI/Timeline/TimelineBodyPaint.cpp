// Painting of the timeline body: ruler, lanes and the overlays, each in
// its own clip. Reads only state prepared by the layout pass and the
// document; never waits or allocates per item outside the built window.

#include "Design/HoverEases.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/Timecode.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelinePlayhead.h"
#include "UI/Timeline/TransitionMarks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace TimelineBodyGeometry;

namespace {

constexpr int kLabelFps = 30;
constexpr qreal kMinorTickHeight = 3;
constexpr qreal kMajorTickHeight = 6;
constexpr qreal kLabelGap = 3;    // between a label and its tick
constexpr qreal kLabelInset = 2;  // label column right of the tick time
constexpr qreal kLaneRadius = 6;

// A pentagon pointing down: the markers and the playhead cap.
QPainterPath pointingDown(const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  path.lineTo(r.right(), r.center().y());
  path.lineTo(r.center().x(), r.bottom());
  path.lineTo(r.left(), r.center().y());
  path.closeSubpath();
  return path;
}

QColor withAlpha(QColor c, qreal factor) {
  c.setAlphaF(c.alphaF() * factor);
  return c;
}

}  // namespace

void TimelineBody::paintRuler(QPainter& p, const QRectF& exposed) const {
  const ProjectState& state = store_.state();
  const qreal pps = metrics_.pps;
  const qreal left = mainArea().left() - viewport_.hScroll();
  // What is exposed, in content x, with room for a label's width.
  const qreal exposedFrom = exposed.left() - left - 80;
  const qreal exposedTo = exposed.right() - left + 8;
  p.translate(left, 0);

  if (const auto band = RulerLayout::inOutBand(state, metrics_))
    p.fillRect(*band, withAlpha(QorColors::accent, 0.10));

  const RulerLayout::Ticks ticks = RulerLayout::ticks(metrics_, window_);
  const QColor minor = withAlpha(QorColors::fg20, 0.35);
  for (double t : ticks.minors) {
    const qreal x = t * pps;
    if (x < exposedFrom || x > exposedTo) continue;
    p.fillRect(QRectF(x, RulerLayout::kHeight - kMinorTickHeight, 1, kMinorTickHeight), minor);
  }
  const QColor major = withAlpha(QorColors::fg20, 0.60);
  const QFont micro = QorFont::qorMicro();
  p.setFont(micro);
  p.setPen(QorColors::fg30);
  const QFontMetricsF fm(micro);
  const qreal labelBaseline = RulerLayout::kHeight - kMajorTickHeight - kLabelGap - fm.descent();
  for (double t : ticks.majors) {
    const qreal x = t * pps;
    if (x < exposedFrom || x > exposedTo) continue;
    p.fillRect(
        QRectF(x + kLabelInset, RulerLayout::kHeight - kMajorTickHeight, 1, kMajorTickHeight),
        major);
    p.drawText(QPointF(x + kLabelInset, labelBaseline), Timecode::format(t, kLabelFps));
  }

  const QFont bracketFont = QorFont::make(QorFont::Design::standard, 10, QFont::Bold);
  p.setFont(bracketFont);
  p.setPen(QorColors::accent);
  const qreal bracketTop = RulerLayout::kHeight - RulerLayout::kBracketHeight;
  auto bracket = [&](qreal x, const QString& glyph) {
    p.drawText(QRectF(x, bracketTop, RulerLayout::kBracketWidth, RulerLayout::kBracketHeight),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, glyph);
  };
  if (const auto x = RulerLayout::inBracketX(state, pps)) bracket(*x, QStringLiteral("\u231C"));
  if (const auto x = RulerLayout::outBracketX(state, pps)) bracket(*x, QStringLiteral("\u231D"));

  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const RulerLayout::MarkerTick& m :
       RulerLayout::markers(state, pps, window_, draggedMarker_, ghostTime_.value_or(0))) {
    const bool hovered = hoveredMarker_ == m.id;
    p.fillPath(pointingDown(m.frame),
               hovered ? QorColors::accentHi : withAlpha(QorColors::accent, 0.85));
  }
  p.fillPath(pointingDown(RulerLayout::capFrame(playhead_.currentTime(), pps)), QorColors::accent);
}

void TimelineBody::paintLanes(QPainter& p, ClipBlockPainter::Pass pass) const {
  const int usedVideo = extent_.usedVideoTracks;
  const int usedAudio = extent_.usedAudioTracks;
  const qreal vScroll = viewport_.vScroll();
  p.translate(mainArea().left() - viewport_.hScroll(), kLanesTop - vScroll);
  p.setRenderHint(QPainter::Antialiasing);
  if (pass == ClipBlockPainter::Pass::ghosts) {  // over a rest layer that holds the rest
    paintOfferedLanes(p);
    blockPainter_->paint(p, builtItems(), store_.state(), metrics_, ui_, hoveredClip_, pass);
    return;
  }

  const qreal visibleTop = vScroll;
  const qreal visibleBottom = vScroll + sizes_.lanesHeight;
  auto lane = [&](qreal top, qreal height, const QColor& fill) {
    if (top > visibleBottom || top + height < visibleTop) return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, top, sizes_.contentWidth, height), kLaneRadius, kLaneRadius);
  };
  for (int t = std::min(usedVideo, metrics_.videoTrackCount) - 1; t >= 0; --t)
    lane(metrics_.videoTrackTop(t), metrics_.videoLaneHeight(),
         t == 0 ? QorColors::laneA : QorColors::laneB);
  for (int t = 0; t < std::min(usedAudio, metrics_.audioTrackCount); ++t)
    lane(metrics_.audioTrackTop(t), metrics_.audioLaneHeight(), QorColors::laneB);
  // The offered lanes ease in and out: drawn over the rest layer, not in it.
  if (pass == ClipBlockPainter::Pass::all) paintOfferedLanes(p);
  blockPainter_->paint(p, builtItems(), store_.state(), metrics_, ui_, hoveredClip_, pass);
  paintHandles(p);
  // Most paints have no chip hovered: they ask nothing per mark.
  std::function<double(const QUuid&)> hover;
  if (!chipHover_->isIdle())
    hover = [this](const QUuid& id) { return chipHover_->amount(id.toString()); };
  TransitionMarks::paint(p, store_.state(), metrics_, hover, builtItems());
}

void TimelineBody::paintOfferedLanes(QPainter& p) const {
  // The drop-target lanes a drag offers: dashed, outlined inside their edge.
  QPen dashed(QorColors::fg20, 1);
  dashed.setDashPattern({4, 4});
  dashed.setMiterLimit(10);
  auto lane = [&](qreal top, qreal height, double shown) {
    if (shown <= 0) return;
    p.save();
    p.setOpacity(shown);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0, top, sizes_.contentWidth, height).adjusted(0.5, 0.5, -0.5, -0.5),
                      kLaneRadius, kLaneRadius);
    p.restore();
  };
  for (int t = extent_.usedVideoTracks; t < metrics_.videoTrackCount; ++t)
    lane(metrics_.videoTrackTop(t), metrics_.videoLaneHeight(), videoOffer_->value());
  for (int t = extent_.usedAudioTracks; t < metrics_.audioTrackCount; ++t)
    lane(metrics_.audioTrackTop(t), metrics_.audioLaneHeight(), audioOffer_->value());
}

void TimelineBody::paintTimeLine(QPainter& p, double time, const QColor& colour) const {
  const qreal x = mainArea().left() + time * metrics_.pps - viewport_.hScroll() - 0.5;
  p.fillRect(QRectF(x, 0, 1, height()), colour);
}

void TimelineBody::paintOverlays(QPainter& p) const {
  paintTimeLine(p, playhead_.currentTime(), withAlpha(QorColors::accent, 0.9));
  if (ui_.tool() == EditorUIState::Tool::razor)
    if (const auto t = ui_.razorHover().time())
      paintTimeLine(p, *t, withAlpha(QorColors::cream, 0.9));
  if (const auto t = ui_.snapIndicator().time()) paintTimeLine(p, *t, QorColors::cream);

  if (const auto& info = ui_.dragReadout().info()) paintReadout(p, *info);

  if (const auto& r = ui_.marquee().rect()) {
    const QRectF shown(r->x() - viewport_.hScroll() + mainArea().left(),
                       r->y() - viewport_.vScroll() + kLanesTop, r->width(), r->height());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QorColors::accent, 0.06));
    p.drawRoundedRect(shown, 2, 2);
    p.setPen(QPen(withAlpha(QorColors::accent, 0.7), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shown.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  }
}

void TimelineBody::paintReadout(QPainter& p, const DragReadout::Info& info) const {
  // The floating readout of a drag: the primary text over the secondary one
  // on a small raised bubble, placed by DragReadout::bubbleOffset from the
  // top-left of the lanes' viewport, whose coordinates the readout uses.
  const QRectF lanes(mainArea().left(), kLanesTop, sizes_.visibleWidth, sizes_.lanesHeight);
  const QFont primaryFont = QorFont::make(QorFont::Design::monospaced, 10, QFont::Medium);
  const QFont secondaryFont = QorFont::make(QorFont::Design::monospaced, 9, QFont::Normal);
  const QFontMetricsF primaryMetrics(primaryFont);
  const QFontMetricsF secondaryMetrics(secondaryFont);
  qreal width = primaryMetrics.horizontalAdvance(info.primary);
  qreal height = primaryMetrics.height();
  if (info.secondary) {
    width = std::max(width, secondaryMetrics.horizontalAdvance(*info.secondary));
    height += 1 + secondaryMetrics.height();
  }
  const QPointF at = lanes.topLeft() + DragReadout::bubbleOffset(info, lanes.size());
  const QRectF bubble(at, QSizeF(width + 12, height + 8));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QorColors::border, 1));
  p.setBrush(QorColors::raised);
  p.drawRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setFont(primaryFont);
  p.setPen(QorColors::fg80);
  const QRectF firstLine(bubble.left() + 6, bubble.top() + 4, width, primaryMetrics.height());
  p.drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter, info.primary);
  if (info.secondary) {
    p.setFont(secondaryFont);
    p.setPen(QorColors::fg45);
    p.drawText(QRectF(firstLine.left(), firstLine.bottom() + 1, width, secondaryMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, *info.secondary);
  }
  p.restore();
}
