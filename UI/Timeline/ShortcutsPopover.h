#pragma once
// The shortcuts help that the toolbar's "?" button opens above itself: the
// title "timeline", then one row per help line of the current shortcut
// preset, the sound browser's chord, then the timeline's ten pointer
// gestures (key text in the mono font in an 88-point column, description in
// the caption font).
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

  // Fills the rows for `preset` and shows the popover above `anchor`,
  // centred on it (below it when only that side has room), always inside
  // the screen that holds the anchor.
  void open(ShortcutPreset preset, QWidget& anchor);
  const QList<ShortcutHelpRow>& shownRows() const { return shown_; }

 signals:
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QList<ShortcutHelpRow> shown_;
};
