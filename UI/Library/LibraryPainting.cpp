#include "UI/Library/LibraryPainting.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/LibraryGlyphs.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

namespace LibraryPainting {

QRectF centred(const QRectF& box, double side) {
  return {box.center().x() - side / 2, box.center().y() - side / 2, side, side};
}

void aspectFill(QPainter& p, const QImage& image, const QRectF& box) {
  if (image.isNull()) return;
  const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                      size.width(), size.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image);
}

void durationBadge(QPainter& p, const QRectF& picture, const QString& text) {
  p.save();
  p.setFont(QorFont::qorMono());
  const QFontMetricsF m(p.font());
  const QSizeF size(m.horizontalAdvance(text) + 10, m.height() + 2);
  const QRectF badge(picture.right() - 5 - size.width(), picture.bottom() - 5 - size.height(),
                     size.width(), size.height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 153));
  p.drawRoundedRect(badge, 4, 4);
  p.setPen(QorColors::fg80);
  p.drawText(badge, Qt::AlignCenter, text);
  p.restore();
}

void checkBadge(QPainter& p, const QRectF& picture) {
  p.save();
  const QRectF disc(picture.right() - 5 - 18, picture.bottom() - 5 - 18, 18, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 153));
  p.drawEllipse(disc);
  LibraryGlyphs::paintNamed(p, QStringLiteral("checkmark"), disc.adjusted(5, 5, -5, -5),
                            QorColors::fg80, 1.6);
  p.restore();
}

void addButton(QPainter& p, const QRectF& box) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::accent);
  p.drawEllipse(box);
  LibraryGlyphs::paintNamed(p, QStringLiteral("plus"), centred(box, box.width() * 0.45),
                            QorColors::bg, 2.0);
  p.restore();
}

void spinner(QPainter& p, const QRectF& box) {
  p.save();
  const int phase = int((QDateTime::currentMSecsSinceEpoch() / 4) % 360);
  p.setPen(QPen(QorColors::fg30, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(box.adjusted(1, 1, -1, -1));
  p.setPen(QPen(QorColors::fg80, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(box.adjusted(1, 1, -1, -1), -phase * 16, 90 * 16);
  p.restore();
}

void emptyState(QPainter& p, const QRect& area, bool spin, const QString& title,
                const QString& hint) {
  const QRectF inner = QRectF(area).adjusted(20, 40, -20, 0);
  if (spin) {
    spinner(p, QRectF(inner.center().x() - 8, inner.top(), 16, 16));
    return;
  }
  p.save();
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg60);
  const QRectF titleBox = p.boundingRect(QRectF(inner.left(), inner.top(), inner.width(), 200),
                                         Qt::AlignHCenter | Qt::TextWordWrap, title);
  p.drawText(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, title);
  if (!hint.isEmpty()) {
    p.setFont(QorFont::qorMicro());
    p.setPen(QorColors::fg45);
    p.drawText(QRectF(inner.left(), titleBox.bottom() + 6, inner.width(), 200),
               Qt::AlignHCenter | Qt::TextWordWrap, hint);
  }
  p.restore();
}

}  // namespace LibraryPainting
