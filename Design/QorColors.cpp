#include "Design/QorColors.h"

namespace QorColors {

QColor white(double opacity) {
  QColor c(255, 255, 255);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

std::optional<QColor> label(ClipLabel label) {
  switch (label) {
    case ClipLabel::none:
      return std::nullopt;
    case ClipLabel::olive:
      return accentLo;
    case ClipLabel::teal:
      return teal;
    case ClipLabel::sand:
      return QColor(0xC9, 0xB0, 0x8A);
    case ClipLabel::plum:
      return QColor(0x9B, 0x7F, 0xA6);
    case ClipLabel::slate:
      return QColor(0x88, 0x92, 0xA0);
    case ClipLabel::moss:
      return QColor(0x7E, 0x8F, 0x5A);
    case ClipLabel::clay:
      return QColor(0xA6, 0x76, 0x6B);
  }
  return std::nullopt;
}

QColor over(const QColor& colour, const QColor& below) {
  const double a = colour.alphaF();
  const double b = below.alphaF() * (1 - a);
  const double out = a + b;
  if (out <= 0) return QColor(0, 0, 0, 0);
  auto mix = [&](double top, double under) { return (top * a + under * b) / out; };
  QColor result;
  result.setRgbF(static_cast<float>(mix(colour.redF(), below.redF())),
                 static_cast<float>(mix(colour.greenF(), below.greenF())),
                 static_cast<float>(mix(colour.blueF(), below.blueF())), static_cast<float>(out));
  return result;
}

QString css(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alphaF(), 0, 'f', 3);
}

}  // namespace QorColors
