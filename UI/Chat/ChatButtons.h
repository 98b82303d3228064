#pragma once
// Small buttons of the chat column: a symbol button (header, chips, cards)
// and the composer's round send button. Each keeps its own hover flag.
// Main thread only.

#include <QAbstractButton>
#include <QColor>

class AnimatedValue;

class ChatIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  // `symbol` drawn `glyph` px square in `colour` (`hoverColour` under the pointer).
  ChatIconButton(const QString& symbol, int glyph, QColor colour, QWidget* parent = nullptr);
  void setSymbol(const QString& symbol);
  QString symbol() const { return symbol_; }
  void setColours(QColor colour, QColor hoverColour);
  bool isHovered() const { return hovered_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QString symbol_;
  int glyph_;
  QColor colour_;
  QColor hoverColour_;
  bool hovered_ = false;
};

// The round 25 × 25 send (and queue) button: cream with a dark arrow while
// enabled, a faint disc with a grey arrow otherwise; 1.07 times larger and a
// little lighter under the pointer. Hover and enabled ease in and out over
// 0.14 s each.
class SendButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SendButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {25, 25}; }
  // What is drawn now: the hover look and the enabled look, 0 to 1.
  double hoverLook() const;
  double enabledLook() const;
  // The disc's scale as drawn now.
  double discScale() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  bool hovered_ = false;
  AnimatedValue* hover_;
  AnimatedValue* enabled_;
};
