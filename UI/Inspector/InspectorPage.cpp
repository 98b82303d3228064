#include "UI/Inspector/InspectorPage.h"

#include <QVBoxLayout>

InspectorPage::InspectorPage(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  auto* body = new QWidget(this);
  cards_ = new QVBoxLayout(body);
  cards_->setContentsMargins(12, 10, 12, 10);
  cards_->setSpacing(10);
  cards_->addStretch(1);
  setWidget(body);
  // The column's colour shows through (setWidget turns filling on).
  body->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

void InspectorPage::addCard(QWidget* card) { cards_->insertWidget(cards_->count() - 1, card); }
