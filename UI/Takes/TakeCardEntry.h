#pragma once
// How a take card comes and goes under its reply: it fades in while it
// rises the last 6 pt into place (the caption card: while it slides the
// last 6 pt in from the trailing side), and fades out the same way before
// it hides (0.2 s, ease in and out). The card keeps its room while it fades out, and asks
// for none once hidden. One per card; main thread only.

#include <QObject>

class AnimatedValue;
class QWidget;

class TakeCardEntry : public QObject {
  Q_OBJECT

 public:
  enum class Slide { rise, fromTrailing };

  explicit TakeCardEntry(QWidget& card, Slide slide = Slide::rise);

  // Shows (`true`) or hides the card, animated; a repeat changes nothing.
  void enter(bool entering);
  // Shown, or still fading out: the card takes room.
  bool takesRoom() const;
  // How far below its place the card is drawn, in points (6 → 0 on entry).
  double offset() const { return slide_ == Slide::rise ? offset_ : 0; }
  // How far right of its place the card is drawn, in points.
  double shift() const { return slide_ == Slide::fromTrailing ? offset_ : 0; }
  // Its opacity: 0 hidden, 1 shown.
  double presence() const;

 signals:
  void moved();    // offset() changed
  void entered();  // the card was just shown: its height counts again
  void left();     // the card faded out and is hidden: it takes no room

 private:
  QWidget& card_;
  Slide slide_;
  AnimatedValue* presence_ = nullptr;
  bool shown_ = false;
  double offset_ = 0;
};
