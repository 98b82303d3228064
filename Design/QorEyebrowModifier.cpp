#include "Design/QorEyebrowModifier.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QWidget>

void QorEyebrowModifier::apply(QWidget& label) {
  QFont font = QorFont::qorMicro();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  font.setCapitalization(QFont::AllLowercase);
  label.setFont(font);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, QorColors::fg30);
  palette.setColor(QPalette::Text, QorColors::fg30);
  label.setPalette(palette);
}
