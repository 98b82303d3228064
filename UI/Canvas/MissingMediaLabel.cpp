#include "UI/Canvas/MissingMediaLabel.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/ShellGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace MissingMediaLabel {

namespace {

constexpr double kPadX = 6, kPadY = 2.5, kSpacing = 5, kSymbol = 9;

QString placeText(const QString& place) { return QStringLiteral("· ") + place; }

}  // namespace

QSizeF size(const QString& name, const QString& place) {
  const QFontMetricsF fm(QorFont::qorMicro());
  double w = kPadX + kSymbol + kSpacing + fm.horizontalAdvance(name) + kPadX;
  if (!place.isEmpty()) w += kSpacing + fm.horizontalAdvance(placeText(place));
  return {w, kPadY + std::max(fm.height(), kSymbol) + kPadY};
}

void paintAt(QPainter& p, const QPointF& topLeft, double maxWidth, const QString& name,
             const QString& place) {
  const QSizeF full = size(name, place);
  const double w = std::min(full.width(), maxWidth);
  if (w <= kPadX * 2 + kSymbol) return;
  const QRectF tag(topLeft, QSizeF(w, full.height()));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, int(255 * 0.55)));
  p.drawRoundedRect(tag, 3, 3);
  p.setClipRect(tag.adjusted(kPadX, 0, -kPadX, 0), Qt::IntersectClip);
  double x = tag.left() + kPadX;
  ShellGlyphs::paint(p, ShellGlyphs::Symbol::externaldriveBadgeQuestionmark,
                     QRectF(x, tag.center().y() - kSymbol / 2, kSymbol, kSymbol), QorColors::fg60,
                     1.1);
  x += kSymbol + kSpacing;
  const QFont font = QorFont::qorMicro();
  const QFontMetricsF fm(font);
  p.setFont(font);
  const double right = tag.right() - kPadX;
  const QString shownName = fm.elidedText(name, Qt::ElideRight, std::max(0.0, right - x));
  p.setPen(QorColors::fg80);
  p.drawText(QRectF(x, tag.top(), right - x, tag.height()), Qt::AlignLeft | Qt::AlignVCenter,
             shownName);
  x += fm.horizontalAdvance(shownName) + kSpacing;
  if (!place.isEmpty() && x < right) {
    p.setPen(QorColors::fg45);
    p.drawText(QRectF(x, tag.top(), right - x, tag.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(placeText(place), Qt::ElideRight, right - x));
  }
  p.restore();
}

}  // namespace MissingMediaLabel

namespace MissingMediaHatch {

QList<double> stripeStarts(double w, double h) {
  QList<double> xs;
  for (double x = -h; x < w; x += kStep) xs.append(x);
  return xs;
}

void paint(QPainter& p, const QRectF& r, double corner) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(r, corner, corner);
  p.setClipPath(shape, Qt::IntersectClip);
  p.fillRect(r, QorColors::white(0.03));
  p.setPen(QPen(QorColors::white(0.07), 1));
  const double h = r.height();
  for (double x : stripeStarts(r.width(), h))
    p.drawLine(QPointF(r.left() + x, r.bottom()), QPointF(r.left() + x + h, r.top()));
  p.restore();
}

}  // namespace MissingMediaHatch
