#include "UI/Timeline/ClipHandles.h"

#include "Design/QorColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using EditorOps::TrimEdge;

namespace ClipHandles {

namespace {

QColor alpha(QColor c, qreal a) {
  c.setAlphaF(c.alphaF() * a);
  return c;
}

}  // namespace

bool trimHandlesShown(EditorUIState::Tool tool, bool selected, bool hovered, bool locked) {
  return tool == EditorUIState::Tool::select && (selected || hovered) && !locked;
}

bool fadeHandlesShown(EditorUIState::Tool tool, bool selected, qreal width, bool muted) {
  return tool == EditorUIState::Tool::select && selected && width > kFadeMinWidth && !muted;
}

QRectF trimStrip(const QRectF& block, TrimEdge edge) {
  const qreal w = std::min(kTrimWidth, block.width() / 2);
  return edge == TrimEdge::leading ? QRectF(block.left(), block.top(), w, block.height())
                                   : QRectF(block.right() - w, block.top(), w, block.height());
}

QPointF fadeDotCentre(const QRectF& block, TrimEdge edge, double seconds, qreal pps, bool audio) {
  const qreal row = audio ? kAudioFadeRow : kVideoFadeRow;
  const qreal y = audio ? block.top() + row / 2 : block.bottom() - row / 2;
  const qreal inset = kFadeDot / 2 + seconds * pps;
  return {edge == TrimEdge::leading ? block.left() + inset : block.right() - inset, y};
}

QRectF fadeDotHitRect(const QRectF& block, TrimEdge edge, double seconds, qreal pps, bool audio) {
  const qreal side = kFadeDot + 2 * kFadeHitGrow;
  const QPointF c = fadeDotCentre(block, edge, seconds, pps, audio);
  return {c.x() - side / 2, c.y() - side / 2, side, side};
}

double fadeLength(TrimEdge edge, double startSeconds, qreal dx, qreal pps, double maxSeconds) {
  const double d = pps > 0 ? dx / pps : 0;
  double length = edge == TrimEdge::leading ? startSeconds + d : startSeconds - d;
  if (!std::isfinite(length)) length = 0;
  length = std::max(length, 0.0);
  return std::min(length, kFadeMaxShare * std::max(maxSeconds, 0.0));
}

QPainterPath fadeRamps(const QSizeF& block, double fadeIn, double fadeOut, qreal pps, bool audio) {
  const qreal w = block.width();
  const qreal h = block.height();
  const qreal r = audio ? 0.7 * h : std::min(0.3 * h, 12.0);
  QPainterPath path;
  if (fadeIn > 0) {
    path.moveTo(0, h - 1);
    path.lineTo(fadeIn * pps, h - r);
  }
  if (fadeOut > 0) {
    path.moveTo(w, h - 1);
    path.lineTo(w - fadeOut * pps, h - r);
  }
  return path;
}

void paintRamps(QPainter& p, const QRectF& block, double fadeIn, double fadeOut, qreal pps,
                bool audio) {
  if (fadeIn <= 0 && fadeOut <= 0) return;
  p.save();
  p.translate(block.topLeft());
  p.setPen(QPen(alpha(QorColors::accent, 0.7), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(fadeRamps(block.size(), fadeIn, fadeOut, pps, audio));
  p.restore();
}

void paintTrimGrips(QPainter& p, const QRectF& block, bool audio, TrimMode leading,
                    TrimMode trailing) {
  const qreal gh = std::min(audio ? kAudioGripHeight : kVideoGripHeight, block.height());
  p.save();
  p.setPen(Qt::NoPen);
  for (TrimEdge edge : {TrimEdge::leading, TrimEdge::trailing}) {
    const TrimMode mode = edge == TrimEdge::leading ? leading : trailing;
    const QPointF c = trimStrip(block, edge).center();
    p.setBrush(mode == TrimMode::regular ? QorColors::white(0.75) : QorColors::accent);
    p.drawRoundedRect(QRectF(c.x() - kGripWidth / 2, c.y() - gh / 2, kGripWidth, gh),
                      kGripWidth / 2, kGripWidth / 2);
  }
  p.restore();
}

void paintDurationGrips(QPainter& p, const QRectF& block) {
  const qreal gh = std::min(kVideoGripHeight, block.height());
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(QorColors::accentHi, 0.9));
  for (TrimEdge edge : {TrimEdge::leading, TrimEdge::trailing}) {
    const QPointF c = trimStrip(block, edge).center();
    p.drawRoundedRect(QRectF(c.x() - kGripWidth / 2, c.y() - gh / 2, kGripWidth, gh),
                      kGripWidth / 2, kGripWidth / 2);
  }
  p.restore();
}

void paintFadeDots(QPainter& p, const QRectF& block, double fadeIn, double fadeOut, qreal pps,
                   bool audio, std::optional<TrimEdge> hovered) {
  p.save();
  p.setPen(Qt::NoPen);
  for (TrimEdge edge : {TrimEdge::leading, TrimEdge::trailing}) {
    const double seconds = edge == TrimEdge::leading ? fadeIn : fadeOut;
    p.setBrush(seconds > 0 || hovered == edge ? QorColors::accent : QorColors::white(0.35));
    const QPointF c = fadeDotCentre(block, edge, seconds, pps, audio);
    p.drawEllipse(c, kFadeDot / 2, kFadeDot / 2);
  }
  p.restore();
}

}  // namespace ClipHandles
