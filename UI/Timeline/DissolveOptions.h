#pragma once
// The options popover of a transition mark: the title "CROSS-DISSOLVE", one
// button per dissolve length (the one within 0.01 s of the transition's
// current length highlighted) and "Remove dissolve". A length choice is one
// undo step and leaves the popover open, its highlight following the
// document; removing closes it. It also closes when the transition leaves
// the document (undo, pruning).
//
// Main thread only. Deletes itself when closed.

#include "Engine/Model/Transition.h"

#include <QFrame>
#include <QList>

class ProjectStore;
class QPushButton;

class DissolveOptions : public QFrame {
  Q_OBJECT

 public:
  static constexpr double kSelectedWithin = 0.01;

  DissolveOptions(ProjectStore& store, const Transition& transition, QWidget* parent = nullptr);

  // The transition's length in the document, or the popover's own copy's
  // when it is gone.
  double current() const;
  QList<QPushButton*> choiceButtons() const { return choices_; }
  QPushButton* removeButton() const { return remove_; }
  // Whether the choice of `seconds` is highlighted.
  static bool isSelected(double choice, double current);

  // Opens it under `anchor` (global coordinates), its top centred there.
  void popupBelow(const QRect& anchor);

 private:
  void refresh();

  ProjectStore& store_;
  Transition transition_;
  QList<QPushButton*> choices_;
  QPushButton* remove_;
};
