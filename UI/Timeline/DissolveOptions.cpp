#include "UI/Timeline/DissolveOptions.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/TransitionMarks.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

DissolveOptions::DissolveOptions(ProjectStore& store, const Transition& transition, QWidget* parent)
    : QFrame(parent, Qt::Popup), store_(store), transition_(transition) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("dissolveOptions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(13, 13 + kArrowHeight, 13, 13);
  column->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("cross-dissolve").toUpper(), this);
  title->setFont(QorFont::qorMicro());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg45)));
  column->addWidget(title, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  for (double choice : TransitionMarks::kChoices) {
    auto* button = new QPushButton(TransitionMarks::lengthTitle(choice), this);
    button->setFont(QorFont::qorCaption());
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this,
            [this, choice] { TransitionMarks::setDuration(store_, transition_.id, choice); });
    row->addWidget(button);
    choices_.append(button);
  }
  column->addLayout(row);
  remove_ = new QPushButton(QStringLiteral("Remove dissolve"), this);
  remove_->setFont(QorFont::qorCaption());
  remove_->setFlat(true);
  remove_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; "
                                        "padding: 0; }")
                             .arg(QorColors::css(QorColors::error)));
  connect(remove_, &QPushButton::clicked, this, [this] {
    EditorOps::removeTransition(transition_.id, store_);
    close();
  });
  column->addWidget(remove_, 0, Qt::AlignLeft);
  connect(&store_, &ProjectStore::stateChanged, this, [this] {
    for (const Transition& t : store_.state().transitions)
      if (t.id == transition_.id) return refresh();
    close();  // the mark went away with its transition
  });
  refresh();
}

double DissolveOptions::current() const {
  return TransitionMarks::currentLength(store_.state(), transition_.id, transition_.duration);
}

bool DissolveOptions::isSelected(double choice, double current) {
  return std::abs(choice - current) < kSelectedWithin;
}

void DissolveOptions::refresh() {
  const double now = current();
  for (qsizetype i = 0; i < choices_.size(); ++i) {
    const bool selected = isSelected(TransitionMarks::kChoices[i], now);
    choices_[i]->setProperty("selected", selected);
    choices_[i]->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                       "border-radius: 11px; padding: 5px 9px; }")
            .arg(QorColors::css(selected ? QorColors::accent : QorColors::raised),
                 QorColors::css(selected ? QorColors::ink : QorColors::fg80)));
  }
}

void DissolveOptions::popupBelow(const QRect& anchor) {
  adjustSize();
  const int tip = anchor.center().x();
  int left = tip - width() / 2;
  if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
    const QRect room = screen->availableGeometry();
    left = std::clamp(left, room.left(), std::max(room.left(), room.right() + 1 - width()));
  }
  // The tip stays over the panel, clear of its rounded corners.
  constexpr int kCorner = 8;
  tipX_ = std::clamp(tip - left, kCorner + kArrowWidth / 2, width() - kCorner - kArrowWidth / 2);
  setGeometry(QRect(QPoint(left, anchor.bottom() + 1), size()));  // the client area, not a frame
  setMask(QRegion(outline().toFillPolygon().toPolygon()));
  show();
}

QPainterPath DissolveOptions::outline() const {
  QPainterPath panel;
  panel.addRoundedRect(QRectF(0, kArrowHeight, width(), height() - kArrowHeight), 8, 8);
  QPainterPath arrow;
  arrow.moveTo(tipX_ - kArrowWidth / 2.0, kArrowHeight + 1);
  arrow.lineTo(tipX_, 0);
  arrow.lineTo(tipX_ + kArrowWidth / 2.0, kArrowHeight + 1);
  arrow.closeSubpath();
  return panel.united(arrow).simplified();
}

void DissolveOptions::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  if (tipX_ == 0) tipX_ = width() / 2;
  setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void DissolveOptions::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QorColors::white(0.1), 1));
  p.setBrush(QorColors::bgSoft);
  p.drawPath(outline().translated(0.5, 0.5));
}
