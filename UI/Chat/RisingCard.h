#pragma once
// The frame of a chat-column card that asks the user for an answer a flow
// waits on (the voice consent card, the platform sign-in card): its content
// sits in body(), drawn on the raised fill inside a faint border with 14 px
// of the column on either side and 8 below. present(true) brings it in
// rising from the bottom edge while it fades in, present(false) takes it
// out the same way, in 0.22 s with an ease-out (the animation kit's, so the
// instant switch and the reduce-motion setting make it a jump); its height
// follows, so the column below moves with it. A change mid-way turns back
// from where it is. Hidden, it takes no room.
//
// Main thread only.

#include <QWidget>

class AnimatedValue;
class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;
class QorButton;

class RisingCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 220;

  // Whether the card is there or on its way in (false once it is leaving).
  bool isShowing() const { return showing_; }
  // How far in the card is drawn now: 0 gone, 1 fully in (its opacity, and
  // the share of its full height it takes).
  double shownProgress() const { return progress_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  RisingCard(const QString& eyebrow, QWidget* parent);
  // The content's widget and its column (14 px padding, rows 10 px apart),
  // which starts with `eyebrow`; the subclass adds the rest.
  QWidget* body() const { return body_; }
  QVBoxLayout* stack() const { return stack_; }
  // A wrapping plain-text line in the body, selectable (SelectableText).
  QLabel* textLine(const QString& text, const QFont& font, const QColor& colour) const;
  // The last row: "Not now" (ghost) and the card's primary button, at the
  // trailing end.
  void addButtons(QorButton* notNow, QorButton* primary);
  // Brings the card in or takes it out; nothing when it already goes there.
  void present(bool shown);
  // After the content changed its height.
  void relayout();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // 0: gone, 1: fully in.
  void setShown(double progress);
  void place();

  bool showing_ = false;
  double progress_ = 0;
  QWidget* body_ = nullptr;
  QVBoxLayout* stack_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  AnimatedValue* motion_ = nullptr;
};
