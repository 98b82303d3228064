#pragma once
// One filter chip of the font browser: its label in the micro type on a
// capsule, filled with the accent while selected.

#include <QAbstractButton>

class CategoryChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CategoryChip(const QString& label, QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  void setSelected(bool on);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};
