#include "Engine/MotionRenderer/TextPainter.h"

#include "Engine/MotionRenderer/LettersPainter.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/UnitsPainter.h"
#include "Platform/Image/HexColor.h"
#include "Platform/Image/RasterKernels.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QStringList>

#include <atomic>
#include <climits>
#include <cmath>

namespace MotionRenderer {
namespace {

std::atomic<qint64> rasterCount{0};

double nonNegative(double v) { return v > 0 ? v : 0.0; }  // NaN gives 0
double limited(double v, double lo, double hi) { return v > lo ? std::min(v, hi) : lo; }

QString f(const char* format, double v) { return QString::asprintf(format, v); }

// The ink of `draw` with its shadow below it, onto `target`: the ink's
// alpha in the shadow's colour, blurred (standard deviation half the blur
// radius) and moved by the offset.
void drawShadowed(QImage& target, const std::function<void(QPainter&)>& draw,
                  const std::optional<TextShadow>& shadow, int times = 1) {
  if (!shadow || shadow->colour.alpha() == 0) {
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < times; ++i) draw(p);
    return;
  }
  QImage ink = renderBitmap(target.size(), draw);
  if (ink.isNull()) return;
  QImage cast(ink.size(), QImage::Format_ARGB32_Premultiplied);
  const QColor c = shadow->colour;
  const double k = c.alphaF() / 255.0;
  for (int y = 0; y < ink.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(cast.scanLine(y));
    for (int x = 0; x < ink.width(); ++x) {
      const double a = qAlpha(in[x]) * k;
      out[x] = qRgba(int(std::lround(c.red() * a)), int(std::lround(c.green() * a)),
                     int(std::lround(c.blue() * a)), int(std::lround(a * 255)));
    }
  }
  RasterKernels::gaussianBlur(cast, shadow->blur / 2);
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < times; ++i) {
    p.drawImage(shadow->offset, cast);
    p.drawImage(QPointF(), ink);
  }
}

// Step 10: the text's ink refilled with a linear gradient from `colorHex`
// (start) to `gradientColorHex` (end), at `gradientAngleDeg` (0: the first
// colour on top, 90: on the right).
void applyGradient(QImage& image, const MotionLayer& layer, const LaidOutText& laid,
                   const TextCanvas& tc) {
  const std::optional<QColor> c1 = colorFromHex(layer.colorHex);
  const std::optional<QColor> c2 = colorFromHex(*layer.gradientColorHex);
  if (!c1 || !c2) return;
  const QImage mask = renderBitmap(
      tc.size, [&](QPainter& p) { drawInk(p, laid, tc.rect.topLeft(), QColor(Qt::white), true); });
  if (mask.isNull() || mask.size() != image.size()) return;
  const double a = std::isfinite(layer.gradientAngleDeg) ? layer.gradientAngleDeg * M_PI / 180 : 0;
  const double w = image.width();
  const double h = image.height();
  const QPointF centre(w / 2, h / 2);
  const QPointF half(w * std::sin(a) / 2, -h * std::cos(a) / 2);  // y down
  QLinearGradient gradient(centre + half, centre - half);
  gradient.setColorAt(0, *c1);
  gradient.setColorAt(1, *c2);
  gradient.setSpread(QGradient::PadSpread);
  QImage fill(image.size(), QImage::Format_ARGB32_Premultiplied);
  fill.fill(Qt::transparent);
  {
    QPainter p(&fill);
    p.fillRect(fill.rect(), gradient);
  }
  RasterKernels::multiplyByAlpha(fill, mask, false);
  QPainter p(&image);
  p.drawImage(0, 0, fill);
}

QImage paint(const MotionLayer& layer, const LaidOutText& laid, const TextCanvas& tc, double px) {
  QImage image = renderBitmap(tc.size, [](QPainter&) {});
  if (image.isNull()) return image;
  const double pad =
      layer.backgroundHex ? limited(layer.backgroundPaddingRel, 0, 1.5) * laid.fontSize : 0.0;
  // 6. The pill.
  if (layer.backgroundHex)
    if (std::optional<QColor> c = colorFromHex(*layer.backgroundHex)) {
      c->setAlphaF(float(limited(layer.backgroundOpacity, 0, 1)));
      const QRectF pill = tc.rect.adjusted(-pad, -0.7 * pad, pad, 0.7 * pad);
      const double r = std::min(limited(layer.backgroundCornerRadiusRel, 0, 1) * laid.fontSize,
                                std::min(pill.width(), pill.height()) / 2);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(*c);
      p.drawRoundedRect(pill, r, r, Qt::AbsoluteSize);
    }
  // 7. The glow: the text in the glow colour with a glow shadow, twice.
  if (layer.glowColorHex)
    if (const std::optional<QColor> g = colorFromHex(*layer.glowColorHex)) {
      QColor halo = *g;
      halo.setAlphaF(float(limited(layer.glowOpacity, 0, 1)));
      const TextShadow glow{halo, px * nonNegative(layer.glowRadius), QPointF()};
      drawShadowed(
          image, [&](QPainter& p) { drawInk(p, laid, tc.rect.topLeft(), *g, false); }, glow, 2);
    }
  // 8. The text with its outline and drop shadow.
  drawShadowed(
      image, [&](QPainter& p) { drawInk(p, laid, tc.rect.topLeft()); }, laid.shadow);
  // 10. The gradient fill.
  if (layer.gradientColorHex) applyGradient(image, layer, laid, tc);
  return image;
}

}  // namespace

std::optional<int> activeKaraokeWord(const MotionLayer& layer, double time) {
  if (!layer.karaoke || !layer.words || layer.words->isEmpty()) return std::nullopt;
  for (int i = int(layer.words->size()) - 1; i >= 0; --i) {
    const MotionLayer::KaraokeWord& w = layer.words->at(i);
    if (w.start <= time && time < w.end) return i;
  }
  return std::nullopt;
}

QString integerText(double v) {
  if (std::isnan(v)) return QStringLiteral("nan");
  const double t = std::trunc(std::clamp(v, double(INT_MIN), double(INT_MAX)));
  return QString::number(qint64(t));
}

QString axesText(const std::optional<QMap<QString, double>>& axes) {
  if (!axes) return {};
  QStringList parts;
  // QMap keeps its keys in ascending order.
  for (auto it = axes->constBegin(); it != axes->constEnd(); ++it)
    parts << it.key() + u'=' + integerText(it.value());
  return parts.join(u',');
}

QString textKey(const MotionLayer& l, QSize canvas, std::optional<int> word) {
  const QString none = QStringLiteral("-");
  QStringList k;
  k << l.text.value_or(QString())
    << QString::asprintf("%.0fx%.0f", double(canvas.width()), double(canvas.height()))
    << QString::asprintf("%.4f|%.3f", l.sizeRel, l.maxWidthRel) << l.colorHex
    << l.fontName.value_or(none) << l.fontWeight << (l.italic ? QStringLiteral("i") : none)
    << f("%.3f", l.tracking) << l.shadowColorHex.value_or(none)
    << QString::asprintf("%.2f|%.1f|%.1f|%.1f", l.shadowOpacity, l.shadowRadius, l.shadowX,
                         l.shadowY)
    << l.strokeColorHex.value_or(none) << f("%.1f", l.strokeWidth) << l.backgroundHex.value_or(none)
    << f("%.2f", l.backgroundOpacity)
    << QString::asprintf("%.2f|%.2f", l.backgroundPaddingRel, l.backgroundCornerRadiusRel)
    << l.alignment << f("%.2f", l.lineSpacingRel) << l.gradientColorHex.value_or(none)
    << f("%.0f", l.gradientAngleDeg) << l.glowColorHex.value_or(none)
    << QString::asprintf("%.1f|%.2f", l.glowRadius, l.glowOpacity)
    << (l.uppercase ? QStringLiteral("U") : none) << axesText(l.fontAxes)
    << (word ? QString::number(*word) : none);
  // The highlight colour changes the picture too.
  if (word) k << l.karaokeColorHex.value_or(none);
  return k.join(u'|');
}

TextCanvas textCanvas(const MotionLayer& layer, const LaidOutText& laid, double px) {
  const double pad =
      layer.backgroundHex ? limited(layer.backgroundPaddingRel, 0, 1.5) * laid.fontSize : 0.0;
  double shadowReach = 0;
  if (laid.shadow)
    shadowReach = 2 * laid.shadow->blur +
                  std::max(std::abs(laid.shadow->offset.x()), std::abs(laid.shadow->offset.y()));
  double reach = shadowReach;
  if (layer.glowColorHex && colorFromHex(*layer.glowColorHex))
    reach = std::max(nonNegative(layer.glowRadius) * px * 2, shadowReach);
  reach = nonNegative(reach);
  const double m = std::ceil(pad + reach) + 2;
  const double iw = std::ceil(laid.bounds.width()) + 2;
  const double ih = std::ceil(laid.bounds.height()) + 2;
  return {QSizeF(iw + 2 * m, ih + 2 * m), QRectF(m, m, iw, ih)};
}

QImage renderBitmap(QSizeF size, const std::function<void(QPainter&)>& draw) {
  const double w = std::ceil(size.width());
  const double h = std::ceil(size.height());
  if (!(w >= 1) || !(h >= 1) || w > 32767 || h > 32767 || w * h > double(1 << 27)) return {};
  QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return image;
}

void drawInk(QPainter& p, const LaidOutText& laid, QPointF origin,
             const std::optional<QColor>& fill, bool withStroke) {
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int n = int(laid.text.size());
  if (fill || !laid.highlight) {
    p.fillPath(laid.outline(), fill.value_or(laid.colour));
  } else {
    const auto [s, len] = *laid.highlight;
    p.fillPath(laid.outline(0, s), laid.colour);
    p.fillPath(laid.outline(s, len), laid.highlightColour);
    p.fillPath(laid.outline(s + len, n - s - len), laid.colour);
  }
  if (withStroke && laid.stroke && laid.stroke->width > 0) {
    QPainterPathStroker stroker;
    stroker.setWidth(laid.stroke->width);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    // Overlapping contours (common in variable faces) are merged first, so
    // that no stroke runs inside a glyph.
    QPainterPath ring = stroker.createStroke(laid.outline().simplified());
    ring.setFillRule(Qt::WindingFill);
    p.fillPath(ring, laid.stroke->colour);
  }
  p.restore();
}

std::optional<Picture> textLayer(const MotionLayer& layer, QSize canvas, double time) {
  if (!layer.text || layer.text->isEmpty()) return std::nullopt;
  const std::optional<int> word = activeKaraokeWord(layer, time);
  const QString key = textKey(layer, canvas, word);
  if (std::optional<Picture> cached = textCache().object(key)) return cached;
  const std::optional<LaidOutText> laid = layoutText(layer, QSizeF(canvas), word);
  if (!laid) return std::nullopt;
  const double px = canvas.height() / 1080.0;
  const TextCanvas tc = textCanvas(layer, *laid, px);
  const QImage image = paint(layer, *laid, tc, px);
  if (image.isNull()) return std::nullopt;
  const Picture picture = Picture::at(image);
  textCache().set(picture, key);
  rasterCount.fetch_add(1, std::memory_order_relaxed);
  return picture;
}

qint64 textRasterCount() { return rasterCount.load(std::memory_order_relaxed); }

void installTextPainters(Painters& p) {
  p.text = [](const MotionLayer& l, QSize canvas, double t) { return textLayer(l, canvas, t); };
  p.units = [](const MotionLayer& l, QSize canvas, double t) { return unitsLayer(l, canvas, t); };
  p.letters = [](const MotionLayer& l, QSize canvas, double t) {
    return lettersLayer(l, canvas, t);
  };
}

void fontsRegistered() {
  forgetFontFiles();
  textCache().removeAllObjects();
  glyphCache().removeAllObjects();
}

}  // namespace MotionRenderer
