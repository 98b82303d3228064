#include "UI/Shell/LibraryReveal.h"

#include "Design/Motion.h"

#include <QPainter>

#include <algorithm>

LibraryReveal::LibraryReveal(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("libraryReveal"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void LibraryReveal::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update(drawnRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

double LibraryReveal::scale() const { return Motion::mix(kClosedScale, 1, progress_); }

double LibraryReveal::opacity() const { return std::clamp(progress_, 0.0, 1.0); }

QRectF LibraryReveal::drawnRect() const {
  const QPointF at(panel_.left() + anchor_.x() * panel_.width(),
                   panel_.top() + anchor_.y() * panel_.height());
  const double s = scale();
  return QRectF(at + (panel_.topLeft() - at) * s, panel_.size() * s);
}

void LibraryReveal::place(const QRectF& panel, const QPointF& anchor, double progress) {
  const QRect before = drawnRect().toAlignedRect();
  panel_ = panel;
  anchor_ = anchor;
  progress_ = progress;
  if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
  if (isHidden()) {
    raise();
    show();
  }
  // Only the picture's old and new places are painted again.
  update(QRegion(before.adjusted(-1, -1, 1, 1)) +
         QRegion(drawnRect().toAlignedRect().adjusted(-1, -1, 1, 1)));
}

void LibraryReveal::clear() {
  picture_ = QPixmap();
  hide();
}

void LibraryReveal::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity());
  p.drawPixmap(drawnRect(), picture_, QRectF(picture_.rect()));
}
