#pragma once
// The inspector kit's choice list. Closed, it is a field showing the
// selection (or the placeholder in a dimmer colour) and an up-down chevron;
// a click opens a list under it: the placeholder row (the "none" choice),
// a divider, and the options in a scroll area at most 300 px high. The list
// stays inside the window: below the field when it fits, else on the side
// with more room, its scroll area shortened to fit (it then scrolls); a
// window with room for fewer than kMinShownRows rows leaves it to the
// screen. Choosing
// a row reports it through `selected` (none for the placeholder row) and
// closes the list. `DropdownOption` is one row of the list, marked with an
// accent dot when it is the current choice. Main thread only.

#include "UI/Common/KitButton.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <optional>

class QFrame;

class DropdownOption : public KitButton {
  Q_OBJECT

 public:
  DropdownOption(const QString& label, bool isSelected, QWidget* parent = nullptr);
  bool isSelected() const { return isSelected_; }
  QSize sizeHint() const override;
  static int rowHeight();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isSelected_;
};

class QorDropdown : public KitButton {
  Q_OBJECT

 public:
  static constexpr int kListWidth = 190;
  static constexpr int kMaxScrollHeight = 300;
  // Rows a list must have room for inside its window; with less, the
  // screen bounds it instead.
  static constexpr int kMinShownRows = 3;

  QorDropdown(std::optional<QString> selection, const QString& placeholder, QStringList options,
              QWidget* parent = nullptr);

  std::optional<QString> selection() const { return selection_; }
  void setSelection(std::optional<QString> selection);
  QString placeholder() const { return placeholder_; }
  QStringList options() const { return options_; }
  // New options; an open list shows them the next time it opens.
  void setOptions(QStringList options) { options_ = std::move(options); }
  // The text the closed field shows.
  QString shownText() const { return selection_.value_or(placeholder_); }

  bool isPresented() const { return popup_ && popup_->isVisible(); }
  // The open list (null while closed).
  QFrame* popup() const { return popup_; }
  // The rows of the open list: the placeholder row first, then the options.
  QList<DropdownOption*> rows() const;

  QSize sizeHint() const override;

 signals:
  void selected(std::optional<QString> option);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void toggle();
  void open();
  void choose(std::optional<QString> option);

  std::optional<QString> selection_;
  QString placeholder_;
  QStringList options_;
  QPointer<QFrame> popup_;
};
