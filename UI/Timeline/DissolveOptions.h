#pragma once
// The options popover of a transition mark: the title "CROSS-DISSOLVE", one
// button per dissolve length (the one within 0.01 s of the transition's
// current length highlighted) and "Remove dissolve". A length choice is one
// undo step and leaves the popover open, its highlight following the
// document; removing closes it. It also closes when the transition leaves
// the document (undo, pruning). Its arrow, at the top edge, points up at
// the mark's bottom edge.
//
// Main thread only. Deletes itself when closed.

#include "Engine/Model/Transition.h"

#include <QFrame>
#include <QList>
#include <QPainterPath>

class ProjectStore;
class QPushButton;

class DissolveOptions : public QFrame {
  Q_OBJECT

 public:
  static constexpr double kSelectedWithin = 0.01;
  static constexpr int kArrowHeight = 7;
  static constexpr int kArrowWidth = 14;

  DissolveOptions(ProjectStore& store, const Transition& transition, QWidget* parent = nullptr);

  // The transition's length in the document, or the popover's own copy's
  // when it is gone.
  double current() const;
  QList<QPushButton*> choiceButtons() const { return choices_; }
  QPushButton* removeButton() const { return remove_; }
  // Whether the choice of `seconds` is highlighted.
  static bool isSelected(double choice, double current);

  // Opens it under `anchor` (global coordinates): the arrow's tip on the
  // middle of the anchor's bottom edge, the panel centred below it as far
  // as its screen allows.
  void popupBelow(const QRect& anchor);
  // The arrow's tip, in the popover's coordinates.
  QPoint arrowTip() const { return {tipX_, 0}; }
  // The popover's outline: the rounded panel and its arrow.
  QPainterPath outline() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  ProjectStore& store_;
  Transition transition_;
  QList<QPushButton*> choices_;
  QPushButton* remove_;
  int tipX_ = 0;
};
