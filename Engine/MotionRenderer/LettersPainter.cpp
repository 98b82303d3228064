#include "Engine/MotionRenderer/LettersPainter.h"

#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Platform/Image/HexColor.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace MotionRenderer {

LetterTiming letterTiming(const MotionLayer& layer) {
  LetterTiming t{layer.letterStaggerSec, layer.letterStartSec, layer.letterDurSec,
                 layer.letterRise > 0 ? layer.letterRise : 0.0};
  if (layer.delivery == u"letters") {
    if (!(t.stagger > 0)) t.stagger = 0.053;
    if (t.start == 0) t.start = layer.deliveryStartSec;
  }
  return t;
}

double letterProgress(const LetterTiming& t, int i, double time) {
  const double e = (time - (i * t.stagger + t.start)) / std::max(t.duration, 0.01);
  return e > 0 ? std::min(e, 1.0) : 0.0;  // NaN gives 0
}

QString glyphKey(const MotionLayer& l, const QString& character, double size) {
  return QStringList{QStringLiteral("glyph"),
                     character,
                     integerText(size),
                     l.colorHex,
                     l.fontName.value_or(QStringLiteral("-")),
                     l.fontWeight,
                     l.italic ? QStringLiteral("true") : QStringLiteral("false"),
                     axesText(l.fontAxes)}
      .join(u'|');
}

std::optional<Picture> lettersLayer(const MotionLayer& layer, QSize canvas, double time) {
  if (!layer.text || layer.text->isEmpty()) return std::nullopt;
  const QString& text = *layer.text;
  const LetterTiming timing = letterTiming(layer);
  const double f = layer.sizeRel * canvas.height();
  if (!(f > 0) || !std::isfinite(f)) return std::nullopt;
  const ResolvedFont font =
      resolvedFont(layer.fontName, layer.fontWeight, layer.italic, f, layer.fontAxes);
  const QColor colour = colorFromHex(layer.colorHex).value_or(QColor(Qt::white));
  const double tracking =
      layer.tracking != 0 && std::isfinite(layer.tracking) ? layer.tracking * f : 0.0;
  const std::optional<LaidOutText> line = layoutLine(font, text, tracking, colour);
  if (!line || line->lines.isEmpty()) return std::nullopt;
  const double x0 = line->caretX(0, 0);
  const double W = std::abs(line->caretX(0, int(text.size())) - x0);
  const double L = line->lineHeight;
  const double lift = f * timing.rise;

  QImage out = renderBitmap(QSizeF(std::max(W, 1.0), lift + 4 + L), [](QPainter&) {});
  if (out.isNull()) return std::nullopt;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int index = 0;
  for (qsizetype s = 0, e = graphemes.toNextBoundary(); e > 0;
       s = e, e = graphemes.toNextBoundary(), ++index) {
    const QString ch = text.mid(s, e - s);
    if (ch == u" ") continue;
    const double progress = letterProgress(timing, index, time);
    if (progress <= 0) continue;
    const QString key = glyphKey(layer, ch, f);
    std::optional<Picture> glyph = glyphCache().object(key);
    if (!glyph) {
      const std::optional<LaidOutText> one = layoutLine(font, ch, tracking, colour);
      if (!one) continue;
      const double cw = std::abs(one->caretX(0, int(ch.size())) - one->caretX(0, 0));
      const QImage bitmap = renderBitmap(QSizeF(std::ceil(cw) + 4, std::ceil(L) + 4),
                                         [&](QPainter& p) { drawInk(p, *one, QPointF(2, 2)); });
      if (bitmap.isNull()) continue;
      glyph = Picture::at(bitmap);
      glyphCache().set(*glyph, key);
    }
    const double x = line->caretX(0, int(s)) - x0;
    const double drop = std::pow(1 - progress, 3) * lift;
    painter.setOpacity(progress < 0.999 ? progress : 1.0);
    painter.drawImage(QPointF(x - 2, drop - 2), glyph->image);
  }
  painter.end();
  return Picture::at(out);
}

}  // namespace MotionRenderer
