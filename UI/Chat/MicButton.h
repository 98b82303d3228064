#pragma once
// The composer's round 25 × 25 microphone button: a ring that grows and
// brightens with the meter level while listening, a disc (accent at 0.13
// while listening, white at 0.07 under the pointer when idle) and the
// symbol "waveform" (listening, breathing between opacity 1 and 0.45 every
// 0.7 s) or "mic". Tooltip "Stop dictation" or "Dictate". Clicking runs the
// composer's action; the button itself never changes the controller.
// Hover eases in and out over 0.14 s, the listening look over 0.18 s, the
// level out over 0.09 s; the pulse is an ease-in-out of 0.7 s each way,
// and returns to full opacity in an ease-out of 0.2 s when listening ends.
// With reduce motion the symbol holds still at full opacity.
// Main thread.

#include <QAbstractButton>

class AnimatedValue;
class DictationController;

class MicButton : public QAbstractButton {
  Q_OBJECT

 public:
  MicButton(DictationController* dictation, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {25, 25}; }
  bool isHovered() const { return hovered_; }
  // How far the hover look has come (0 … 1); it eases over 0.14 s.
  double hoverLook() const;
  QString symbol() const;
  // The symbol's opacity of the listening pulse (1 when idle).
  double pulseOpacity() const;
  // How far the listening look has come (0 idle … 1 listening), and the
  // meter level the ring is drawn with now.
  double listeningLook() const;
  double shownLevel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void refresh();

  DictationController* dictation_;
  bool hovered_ = false;
  AnimatedValue* pulse_;  // breathes while listening, back to 1 once it ends
  AnimatedValue* hover_;
  AnimatedValue* listening_;
  AnimatedValue* level_;
};
