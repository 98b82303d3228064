#pragma once
// Small buttons of the chat column: a symbol button (header, chips, cards)
// and the composer's round send button. Each keeps its own hover flag.
// Main thread only.

#include <QAbstractButton>
#include <QColor>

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
// enabled, a faint disc with a grey arrow otherwise.
class SendButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SendButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {25, 25}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool hovered_ = false;
};
