#include "UI/Takes/TakeInTheCut.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Takes/TakeText.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const QString kText = QStringLiteral("in the cut");
constexpr double kMark = 8;  // the checkmark's side, points
}  // namespace

TakeInTheCut::TakeInTheCut(QWidget* parent, int gap) : QWidget(parent), gap_(gap) {
  font_ = TakeText::styled(QorFont::Design::standard, 10.5, QFont::Medium);
  const QFontMetrics metrics(font_);
  setFixedSize(int(kMark) + gap_ + metrics.horizontalAdvance(kText) + 1, metrics.height());
}

void TakeInTheCut::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = QorColors::accent;
  c.setAlphaF(0.9f);
  ChatGlyphs::paint(p, QStringLiteral("checkmark"),
                    QRectF(0, height() / 2.0 - kMark / 2, kMark, kMark), c, 2);
  p.setFont(font_);
  p.setPen(c);
  p.drawText(rect().adjusted(int(kMark) + gap_, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kText);
}
