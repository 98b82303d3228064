#pragma once
// The composer's round 25 × 25 microphone button: a ring that grows and
// brightens with the meter level while listening, a disc (accent at 0.13
// while listening, white at 0.07 under the pointer when idle) and the
// symbol "waveform" (listening, breathing between opacity 1 and 0.45 every
// 0.7 s) or "mic". Tooltip "Stop dictation" or "Dictate". Clicking runs the
// composer's action; the button itself never changes the controller.
// Main thread.

#include <QAbstractButton>
#include <QVariantAnimation>

class DictationController;

class MicButton : public QAbstractButton {
  Q_OBJECT

 public:
  MicButton(DictationController* dictation, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {25, 25}; }
  bool isHovered() const { return hovered_; }
  // How far the hover look has come (0 … 1); it eases over 0.14 s.
  double hoverLook() const { return hoverLook_; }
  QString symbol() const;
  // The symbol's opacity of the listening pulse (1 when idle).
  double pulseOpacity() const { return pulse_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void refresh();
  void animateHover();

  DictationController* dictation_;
  bool hovered_ = false;
  double pulse_ = 1;
  double hoverLook_ = 0;  // 0 idle look … 1 hovered look, eased over 0.14 s
  QVariantAnimation pulseAnimation_;
  QVariantAnimation hoverAnimation_;
};
