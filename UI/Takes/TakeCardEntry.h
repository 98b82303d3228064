#pragma once
// How a take card comes and goes under its reply: it fades in while it
// rises the last 6 pt into place, and fades out before it hides (0.2 s,
// ease in and out). The card keeps its room while it fades out, and asks
// for none once hidden. One per card; main thread only.

#include <QObject>

class QVariantAnimation;
class QWidget;

class TakeCardEntry : public QObject {
  Q_OBJECT

 public:
  explicit TakeCardEntry(QWidget& card);

  // Shows (`true`) or hides the card, animated; a repeat changes nothing.
  void enter(bool entering);
  // Shown, or still fading out: the card takes room.
  bool takesRoom() const;
  // How far above its place the card is drawn, in points (6 → 0 on entry).
  double offset() const { return offset_; }

 signals:
  void moved();    // offset() changed
  void entered();  // the card was just shown: its height counts again
  void left();     // the card faded out and is hidden: it takes no room

 private:
  QWidget& card_;
  QVariantAnimation* animation_ = nullptr;
  bool shown_ = false;
  double offset_ = 0;
};
