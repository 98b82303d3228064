#include "Engine/MotionRenderer/UnitsPainter.h"

#include "Engine/Motion/MotionEasing.h"
#include "Engine/MotionRenderer/MotionRaster.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace MotionRenderer {
namespace {

// Character ranges of the units of `laid`, in text order.
QList<std::pair<int, int>> unitRanges(const std::optional<QString>& unit, const LaidOutText& laid) {
  QList<std::pair<int, int>> out;
  const QString& t = laid.text;
  if (unit == u"line") {
    for (const LaidOutLine& l : laid.lines) out.append({l.start, l.length});
  } else if (unit == u"letter") {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
    for (qsizetype s = 0, e = graphemes.toNextBoundary(); e > 0;
         s = e, e = graphemes.toNextBoundary())
      if (!t.mid(s, e - s).trimmed().isEmpty()) out.append({int(s), int(e - s)});
  } else {
    // Words: runs of UTF-16 units that are neither spaces nor halves of a
    // surrogate pair (so an emoji separates words).
    int start = -1;
    for (int i = 0; i <= t.size(); ++i) {
      const bool inWord = i < t.size() && !t.at(i).isSpace() && !t.at(i).isSurrogate();
      if (inWord && start < 0) start = i;
      if (!inWord && start >= 0) {
        out.append({start, i - start});
        start = -1;
      }
    }
  }
  return out;
}

int lineOf(const LaidOutText& laid, int index) {
  for (int i = 0; i < laid.lines.size(); ++i) {
    const LaidOutLine& l = laid.lines.at(i);
    if (index >= l.start && index < l.start + l.length) return i;
  }
  return -1;
}

struct Pose {
  double y = 0.35, x = 0, scale = 1, rotation = 0, blur = 0, opacity = 0;
  bool yGiven = true;
};

double finiteOr(const std::optional<double>& v, double otherwise) {
  return v && std::isfinite(*v) ? *v : otherwise;
}

Pose startingPose(const MotionLayer& layer) {
  Pose p;
  if (!layer.unitFrom) return p;
  const MotionLayer::UnitPose& u = *layer.unitFrom;
  p.yGiven = u.y.has_value();
  p.y = finiteOr(u.y, 0);
  p.x = finiteOr(u.x, 0);
  p.scale = finiteOr(u.scale, 1);
  p.rotation = finiteOr(u.rotation, 0);
  p.blur = finiteOr(u.blur, 0);
  p.opacity = std::clamp(finiteOr(u.opacity, 0), 0.0, 1.0);
  return p;
}

double staggerOf(const MotionLayer& layer) {
  if (layer.unitStaggerSec) return *layer.unitStaggerSec > 0 ? *layer.unitStaggerSec : 0.0;
  if (layer.unit == u"letter") return 0.03;
  if (layer.unit == u"line") return 0.15;
  return 0.08;
}

QList<Tile> tilesOf(const MotionLayer& layer, const std::optional<LaidOutText>& laid,
                    QSize canvas) {
  const QRectF rect = textCanvas(layer, *laid, canvas.height() / 1080.0).rect;
  QList<Tile> tiles;
  for (auto [s, len] : unitRanges(layer.unit, *laid)) {
    int end = s + len;
    while (end > s && laid->text.at(end - 1).isSpace()) --end;  // trailing spaces and breaks
    if (end <= s) continue;                                     // no glyphs
    const int li = lineOf(*laid, s);
    if (li < 0) continue;
    const double a = laid->caretX(li, s);
    const double b = laid->caretX(li, end);
    const QRectF band = laid->lines.at(li).band;
    Tile tile;
    tile.glyph =
        QRectF(rect.x() + std::min(a, b), rect.y() + band.top(), std::abs(b - a), band.height());
    tile.lineTop = rect.y() + band.top();
    tile.lineBottom = rect.y() + band.bottom();
    tiles.append(tile);
  }
  return tiles;
}

}  // namespace

std::optional<QList<Tile>> unitTiles(const MotionLayer& layer, QSize canvas) {
  const std::optional<LaidOutText> laid = layoutText(layer, QSizeF(canvas), std::nullopt);
  if (!laid) return std::nullopt;
  return tilesOf(layer, laid, canvas);
}

QList<QRectF> unitCrops(const QList<Tile>& tiles, const QRectF& e) {
  QList<QRectF> crops;
  if (tiles.isEmpty()) return crops;
  double topLine = tiles.first().lineTop;
  double bottomLine = topLine;
  for (const Tile& t : tiles) {
    topLine = std::min(topLine, t.lineTop);
    bottomLine = std::max(bottomLine, t.lineTop);
  }
  for (int k = 0; k < tiles.size(); ++k) {
    const Tile& t = tiles.at(k);
    const bool first = k == 0 || tiles.at(k - 1).lineTop != t.lineTop;
    const bool last = k + 1 == tiles.size() || tiles.at(k + 1).lineTop != t.lineTop;
    const double left = first ? e.left() : (tiles.at(k - 1).glyph.right() + t.glyph.left()) / 2;
    const double right = last ? e.right() : (t.glyph.right() + tiles.at(k + 1).glyph.left()) / 2;
    const double top = t.lineTop == topLine ? e.top() : t.lineTop;
    const double bottom = t.lineTop == bottomLine ? e.bottom() : t.lineBottom;
    crops.append(QRectF(left, top, std::max(right - left, 1.0), std::max(bottom - top, 1.0)));
  }
  return crops;
}

QList<double> unitStartTimes(const MotionLayer& layer, int count) {
  const double s = staggerOf(layer);
  QList<double> out;
  for (int k = 0; k < count; ++k) {
    if (layer.unitTimes && !layer.unitTimes->isEmpty()) {
      const QList<double>& times = *layer.unitTimes;
      out.append(k < times.size() ? times.at(k) : times.last() + (k + 1 - times.size()) * s);
    } else if (layer.unit == u"word" && layer.words && layer.words->size() > k) {
      out.append(layer.words->at(k).start);
    } else {
      out.append(k * s + layer.unitStartSec);
    }
  }
  return out;
}

double unitScale(double q, double e) {
  const double s = q > 0 && (q >= 1.5 || q <= 1 / 1.5) ? std::pow(q, 1 - e) : q + (1 - q) * e;
  return s >= 0.001 ? s : 0.001;
}

std::optional<BoxedPicture> unitsLayer(const MotionLayer& layer, QSize canvas, double time) {
  const std::optional<Picture> base = textLayer(layer, canvas, time);
  if (!base) return std::nullopt;
  const QRectF E = base->extent();
  const std::optional<LaidOutText> laid = layoutText(layer, QSizeF(canvas), std::nullopt);
  if (!laid) return std::nullopt;
  const std::optional<QList<Tile>> tiles = tilesOf(layer, laid, canvas);
  if (tiles->isEmpty()) return BoxedPicture{*base, E};

  const double px = canvas.height() / 1080.0;
  const double fontSize = laid->fontSize;
  const Pose P = startingPose(layer);
  const MotionAnimation::Easing easing =
      layer.unitEasing.value_or(MotionAnimation::Easing::expoOut);
  const double g = P.yGiven ? std::abs(P.x) + std::abs(P.y) + 1 : std::abs(P.x) + 1.35;
  const double G = std::ceil(g * fontSize);
  QImage out = renderBitmap(QSizeF(E.width() + 2 * G, E.height() + 2 * G), [](QPainter&) {});
  if (out.isNull()) return std::nullopt;
  const QTransform toOut = QTransform::fromTranslate(G - E.left(), G - E.top());

  const double d = layer.unitDurSec ? std::max(*layer.unitDurSec, 0.02) : 0.45;
  const QList<double> starts = unitStartTimes(layer, int(tiles->size()));
  const QList<QRectF> crops = unitCrops(*tiles, E);
  const QImage& raster = base->image;
  for (int k = 0; k < tiles->size(); ++k) {
    const double p = (time - starts.at(k)) / d;
    const double e = p > 0 ? MotionEasing::shape(p, easing) : 0.0;
    const double o = P.opacity + (1 - P.opacity) * e;
    if (!(o > 0.001)) continue;
    // Whole pixels, so that neighbours meet without a seam.
    const QRectF c = crops.at(k).translated(-E.topLeft());
    const QRect cut(QPoint(int(std::lround(c.left())), int(std::lround(c.top()))),
                    QPoint(int(std::lround(c.right())) - 1, int(std::lround(c.bottom())) - 1));
    const QRect inside = cut.intersected(raster.rect());
    if (inside.isEmpty()) continue;
    Picture unit{raster.copy(inside),
                 QTransform::fromTranslate(inside.x() + E.left(), inside.y() + E.top())};
    const QPointF centre = tiles->at(k).glyph.center();
    const double s = unitScale(P.scale, e);
    QTransform t = QTransform::fromTranslate(-centre.x(), -centre.y());
    t *= QTransform::fromScale(s, s);
    QTransform turn;
    turn.rotate(P.rotation * (1 - e));  // clockwise on screen
    t *= turn;
    t *= QTransform::fromTranslate(centre.x() + P.x * (1 - e) * fontSize,
                                   centre.y() + P.y * (1 - e) * fontSize);
    const double radius = P.blur * (1 - e) * px;
    if (radius > 0.1) unit = blurred(unit, radius, nullptr);
    drawPicture(out, unit, t * toOut, o < 0.999 ? o : 1.0);
  }
  return BoxedPicture{Picture{out, QTransform::fromTranslate(E.left() - G, E.top() - G)}, E};
}

}  // namespace MotionRenderer
