#pragma once
// The selected video clip's speed as a small chip ("1×", "1.5×", "4×") that
// opens a menu of preset speeds above itself. Choosing a row sets the clip's
// speed in one undoable edit (even the speed it already has) and closes the
// menu. Without a selected video clip the chip reads "1×", dimmed, and is
// disabled. The text is accent while the clip's speed is not exactly 1.
//
// Main thread only.

#include "Engine/Model/VideoClip.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>

#include <optional>

class EditorUIState;
class ProjectStore;
class SpeedMenu;

class SpeedChip : public QAbstractButton {
  Q_OBJECT

 public:
  // A speed as the chip writes it: a whole number without a decimal point,
  // else two significant digits ("%.2g"), then "×". Never fails: infinite
  // and not-a-number speeds read "inf×" and "nan×".
  static QString speedText(double speed);

  SpeedChip(ProjectStore& store, const EditorUIState& ui, QList<double> presets,
            QWidget* parent = nullptr);

  void setSelectedClip(const std::optional<VideoClip>& clip);
  const std::optional<VideoClip>& selectedClip() const { return clip_; }
  const QList<double>& presets() const { return presets_; }
  QColor textColour() const;
  bool isPresented() const;
  SpeedMenu& menu() const { return *menu_; }

  // Chooses a preset row: sets the selected clip's speed, closes the menu.
  void choose(double speed);

  QSize sizeHint() const override { return {32, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void toggleMenu();

  ProjectStore& store_;
  const EditorUIState& ui_;
  QList<double> presets_;
  std::optional<VideoClip> clip_;
  SpeedMenu* menu_;
};

// The chip's preset menu: one row per preset, a dot beside the row equal to
// the clip's speed. A popup that closes on a click outside.
class SpeedMenu : public QFrame {
  Q_OBJECT

 public:
  explicit SpeedMenu(SpeedChip& chip);
  // The preset whose row carries the dot, if any.
  std::optional<double> dotted() const { return dotted_; }
  // The row buttons, in preset order.
  const QList<QAbstractButton*>& rows() const { return rows_; }
  void refresh();

 private:
  SpeedChip& chip_;
  QList<QAbstractButton*> rows_;
  std::optional<double> dotted_;
};
