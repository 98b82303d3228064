#include "UI/Canvas/CanvasOverlayEditor.h"

#include "Design/QorColors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

CanvasOverlayEditor::CanvasOverlayEditor(const QString& text, double pointSize,
                                         QFont::Weight weight, QWidget* parent)
    : QLineEdit(text, parent) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setTextMargins(8, 4, 8, 4);
  setAttribute(Qt::WA_TranslucentBackground);
  QFont f = font();
  f.setPointSizeF(pointSize);
  f.setWeight(weight);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Base, Qt::transparent);
  p.setColor(QPalette::Window, Qt::transparent);
  setPalette(p);
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (box_.isValid()) place(box_);
  });
}

void CanvasOverlayEditor::place(const QRectF& box) {
  box_ = box;
  // Wide enough for the words, so they never scroll out of sight.
  const double words = QFontMetricsF(font()).horizontalAdvance(text()) + 8 + 8 + 12;
  const int width = int(std::ceil(std::max({box.width(), 120.0, words})));
  const int height = sizeHint().height();
  setGeometry(int(std::round(box.center().x() - width / 2.0)),
              int(std::round(box.center().y() - height / 2.0)), width, height);
}

void CanvasOverlayEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit committed(text());
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    emit cancelled();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CanvasOverlayEditor::paintEvent(QPaintEvent* event) {
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    shape.addRoundedRect(r, 6, 6);
    p.fillPath(shape, QColor(0, 0, 0, int(0.72 * 255)));
    QColor edge = QorColors::accent;
    edge.setAlphaF(0.9);
    p.setPen(QPen(edge, 1.2));
    p.drawPath(shape);
  }
  QLineEdit::paintEvent(event);
}

bool CanvasPress::move(QPointF at) {
  if (!start_) return false;
  if (!dragging_) {
    const QPointF d = at - *start_;
    dragging_ = std::hypot(d.x(), d.y()) >= kThreshold;
  }
  return dragging_;
}

QString leadingGraphemes(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  qsizetype end = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return text;
    end = next;
    ++seen;
  }
  return text.left(end);
}
