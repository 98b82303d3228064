#include "UI/Timeline/TransitionMarks.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/SparkGlyph.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace TransitionMarks {

namespace {

QColor alpha(QColor c, qreal a) {
  c.setAlphaF(c.alphaF() * a);
  return c;
}

QRectF centred(QPointF c, QSizeF size) {
  return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

void paintChip(QPainter& p, const QRectF& chip, double hover, const QPainterPath& glyph) {
  p.save();
  const QPointF c = chip.center();
  p.translate(c);
  const double scale = Motion::mix(1.0, kHoverScale, hover);
  p.scale(scale, scale);
  p.translate(-c);
  // Shadow: black at 0.55, 1 point down, softened by two wider passes.
  p.setPen(Qt::NoPen);
  for (int i = 2; i >= 0; --i) {
    p.setBrush(QColor(0, 0, 0, i == 0 ? 90 : 30));
    p.drawRoundedRect(chip.translated(0, 1).adjusted(-i, -i, i, i), kChipRadius + i,
                      kChipRadius + i);
  }
  p.setBrush(Motion::mix(QorColors::accent, QorColors::accentHi, hover));
  p.drawRoundedRect(chip, kChipRadius, kChipRadius);
  p.setBrush(alpha(QorColors::ink, 0.9));
  p.drawPath(glyph);
  p.restore();
}

}  // namespace

QString lengthTitle(double seconds) { return QString::asprintf("%.2gs", seconds); }

QString tooltip(double seconds) {
  return QStringLiteral("cross-dissolve · ") + lengthTitle(seconds);
}

Mark mark(const Transition& t, const TimelineMetrics& m) {
  const qreal h = m.videoLaneHeight();
  const qreal w = t.duration * m.pps;
  const qreal c = std::clamp((w - kBandFrom) / kBandFrom, 0.0, 1.0);
  const QPointF centre(t.time * m.pps, m.videoTrackTop(int(t.track)) + h / 2);
  Mark out;
  out.id = t.id;
  out.frame = centred(centre, {c > 0 ? w : kChip, h});
  out.band = c > 0 ? centred(centre, {w, h - kBandInset}) : QRectF();
  out.bandOpacity = c;
  out.chip = centred(centre, {kChip, kChip});
  out.chipHit = out.chip.adjusted(-kChipHitGrow, -kChipHitGrow, kChipHitGrow, kChipHitGrow);
  return out;
}

bool isBridge(const VideoClip& clip) { return clip.sourceURL.path().contains(kBridgeFolder); }

QRectF bridgeChip(const VideoClip& clip, const TimelineMetrics& m) {
  const QPointF centre((clip.timelineStart + clip.effectiveDuration() / 2) * m.pps,
                       m.videoTrackTop(int(clip.track)) + 22 * m.trackScale);
  return centred(centre, {kChip, kChip});
}

QPainterPath bowtie(const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.bottomRight());
  path.lineTo(r.topRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  return path;
}

QList<Mark> marks(const ProjectState& state, const TimelineMetrics& m) {
  QList<Mark> out;
  for (const Transition& t : state.transitions)
    if (t.track >= 0 && t.track < m.videoTrackCount) out.append(mark(t, m));
  return out;
}

void paint(QPainter& p, const ProjectState& state, const TimelineMetrics& m,
           const std::function<double(const QUuid&)>& hover,
           const QList<LaneItemIndex::Item>& built) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Mark& mk : marks(state, m)) {
    if (!mk.band.isEmpty()) {
      p.save();
      p.setOpacity(mk.bandOpacity);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 60));  // soft shadow, no offset
      p.drawRoundedRect(mk.band.adjusted(-1, -1, 1, 1), 5, 5);
      QLinearGradient fill(mk.band.topLeft(), mk.band.topRight());
      fill.setColorAt(0, alpha(QorColors::accent, 0.1));
      fill.setColorAt(0.5, alpha(QorColors::accent, 0.22));
      fill.setColorAt(1, alpha(QorColors::accent, 0.1));
      p.setBrush(fill);
      p.setPen(QPen(alpha(QorColors::accent, 0.5), 1));
      p.drawRoundedRect(mk.band.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p.setPen(Qt::NoPen);
      p.setBrush(alpha(QorColors::accent, 0.9));
      const QRectF bars = mk.band.adjusted(0, 1, 0, -1);
      p.drawRoundedRect(QRectF(bars.left(), bars.top(), 2, bars.height()), 1, 1);
      p.drawRoundedRect(QRectF(bars.right() - 2, bars.top(), 2, bars.height()), 1, 1);
      p.restore();
    }
    paintChip(p, mk.chip, hover ? hover(mk.id) : 0, bowtie(centred(mk.chip.center(), kBowtie)));
  }
  for (const LaneItemIndex::Item& item : built) {
    if (item.kind != LaneItemIndex::Kind::video) continue;
    const VideoClip& clip = state.clips[item.index];
    if (!isBridge(clip) || clip.track >= m.videoTrackCount) continue;
    const QRectF chip = bridgeChip(clip, m);
    paintChip(p, chip, 0, SparkGlyph::path(centred(chip.center(), kSpark)));
  }
  p.restore();
}

void setDuration(ProjectStore& store, const QUuid& id, double seconds) {
  store.mutate([&](ProjectState& s) {
    for (Transition& t : s.transitions)
      if (t.id == id) t.duration = seconds;
  });
}

double currentLength(const ProjectState& state, const QUuid& id, double fallback) {
  for (const Transition& t : state.transitions)
    if (t.id == id) return t.duration;
  return fallback;
}

}  // namespace TransitionMarks
