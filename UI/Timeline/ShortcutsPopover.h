#pragma once
// The shortcuts help that the toolbar's "?" button opens above itself: the
// title "timeline", then one row per help line of the current shortcut
// preset, the sound browser's chord, then the timeline's ten pointer
// gestures (key text in the mono font in an 88-point column, description in
// the caption font, wrapped past kLabelWidth).
//
// A popup: a click outside closes it (without reaching what lies under
// it, so a click on its own button closes it rather than reopening it).
// Its rows are rebuilt from the preset every time it opens. Main thread only.

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QFrame>
#include <QList>

class QVBoxLayout;

class ShortcutsPopover : public QFrame {
  Q_OBJECT

 public:
  // The pointer gestures, in the order shown after the preset's rows.
  static const QList<ShortcutHelpRow>& pointerRows();
  // Every row shown for `preset`: its help rows, the sound browser's chord,
  // then the pointer rows.
  static QList<ShortcutHelpRow> rows(ShortcutPreset preset);

  explicit ShortcutsPopover(QWidget* parent = nullptr);

  static constexpr int kMaxColumns = 3;
  static constexpr int kColumnGap = 28;    // between two columns of rows, points
  static constexpr int kLabelWidth = 200;  // a wider description wraps, points

  // Fills the rows for `preset` and shows the popover above `anchor`,
  // centred on it (below it when only that side has room), always inside
  // the anchor's window and its screen and, given a `column`, right of that
  // column's left edge (the timeline's help never covers the chat beside
  // it). Rows too many for the window's height go on in a second or third
  // column, top to bottom then left to right.
  void open(ShortcutPreset preset, QWidget& anchor, const QWidget* column = nullptr);
  const QList<ShortcutHelpRow>& shownRows() const { return shown_; }
  // How many columns of rows the popover shows.
  int columnCount() const { return columns_; }

 signals:
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Lays the shown rows out in `columns` columns and sizes the popover.
  void fill(int columns);

  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QList<ShortcutHelpRow> shown_;
  int columns_ = 1;
};
