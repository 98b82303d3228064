#pragma once
// One text style in the picker: its name drawn in the style's own family
// (the system font at 20 pt semibold when it has none, or until a web font
// is installed), a check mark when current, its full name and description
// as tooltip.
// When shown, a card whose family is not available installs it in the
// background (weights 400 and 700) and redraws in it.

#include "Engine/TextStyles/TextStyles.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <optional>

class StyleCard : public QAbstractButton {
  Q_OBJECT

 public:
  explicit StyleCard(TextStyles::Style style, QWidget* parent = nullptr);

  const TextStyles::Style& style() const { return style_; }
  bool isCurrent() const { return current_; }
  void setCurrent(bool on);
  bool isReady() const { return ready_; }

  // The "font" default when it is a string.
  std::optional<QString> previewFamily() const;
  QFont previewFont() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QCoro::Task<void> makeReady(QString family);

  TextStyles::Style style_;
  bool current_ = false;
  bool ready_ = false;
  bool readying_ = false;
  bool hovered_ = false;
};
