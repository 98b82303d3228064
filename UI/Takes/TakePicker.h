#pragma once
// The take picker of a card: "take", one numbered circle per take (the
// take being auditioned lit), and "…" while a take is being made. The
// numbers stay tappable while generating; the card decides what a choice
// means then. Main thread only.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class TakeFade;

// One 20 x 20 numbered circle.
class TakeNumber : public QAbstractButton {
  Q_OBJECT

 public:
  TakeNumber(int number, QWidget* parent = nullptr);
  int number() const { return number_; }
  bool isActive() const { return active_; }
  bool isHovered() const { return hovered_; }
  void setActive(bool active);
  // Text colour and circle fill of a state.
  static QColor textColour(bool active, bool hovered);
  static QColor circleFill(bool active, bool hovered);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void changeLook(bool active, bool hovered);
  int number_;
  bool active_ = false;
  bool hovered_ = false;
  QColor fromText_, fromFill_;
  TakeFade* fade_ = nullptr;
};

class TakePicker : public QWidget {
  Q_OBJECT

 public:
  explicit TakePicker(QWidget* parent = nullptr);
  // Called with the 0-based index of the tapped number.
  std::function<void(int)> select;

  void setState(int takeCount, int activeIndex, bool isGenerating);
  QList<TakeNumber*> numbers() const { return numbers_; }
  bool showsBusyMark() const;

 private:
  QHBoxLayout* row_ = nullptr;
  QWidget* word_ = nullptr;
  QWidget* busy_ = nullptr;
  QList<TakeNumber*> numbers_;
};
