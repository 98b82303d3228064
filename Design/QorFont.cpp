#include "Design/QorFont.h"

namespace QorFont {

QStringList families(Design design) {
  switch (design) {
    case Design::serif:
      return {QStringLiteral("Noto Serif Display"), QStringLiteral("Noto Serif"),
              QStringLiteral("DejaVu Serif")};
    case Design::monospaced:
      return {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")};
    case Design::standard:
      break;
  }
  return {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")};
}

QFont make(Design design, int pixelSize, QFont::Weight weight) {
  QFont font;
  font.setFamilies(families(design));
  switch (design) {
    case Design::serif:
      font.setStyleHint(QFont::Serif);
      break;
    case Design::monospaced:
      font.setStyleHint(QFont::Monospace);
      font.setFixedPitch(true);
      break;
    case Design::standard:
      font.setStyleHint(QFont::SansSerif);
      break;
  }
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QFont qorDisplay() {
  static const QFont font = make(Design::serif, 26, QFont::Light);
  return font;
}
QFont qorBody() {
  static const QFont font = make(Design::standard, 13, QFont::Normal);
  return font;
}
QFont qorBodyEmphasis() {
  static const QFont font = make(Design::standard, 13, QFont::Medium);
  return font;
}
QFont qorCaption() {
  static const QFont font = make(Design::standard, 11, QFont::Normal);
  return font;
}
QFont qorMono() {
  static const QFont font = make(Design::monospaced, 11, QFont::Medium);
  return font;
}
QFont qorMicro() {
  static const QFont font = make(Design::monospaced, 9, QFont::Medium);
  return font;
}

}  // namespace QorFont
