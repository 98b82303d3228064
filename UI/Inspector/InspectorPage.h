#pragma once
// The page body every inspector shows under its header: one vertical
// scroll view without scroll indicators holding the page's cards, stacked
// 10 px apart and inset 12 px left and right and 10 px top and bottom; and
// `ClipInspector`, what the inspector column asks of every inspector.
// Main thread only.

#include "UI/Inspector/InspectorRouting.h"

#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

class InspectorPage : public QScrollArea {
  Q_OBJECT

 public:
  explicit InspectorPage(QWidget* parent = nullptr);
  // Appends a card (the page takes ownership).
  void addCard(QWidget* card);

 private:
  QVBoxLayout* cards_;
};

class ClipInspector : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // The selection routed here again (the document or the selection changed
  // under the same rule): show it.
  virtual void refresh(const InspectorRouting::Route& route) = 0;
};
