#pragma once
// The card that asks the owner, in the chat column, whether qor may clone
// their voice. It shows while its gate's request waits (isPresenting) and is
// empty otherwise: the eyebrow "learn your voice", the headline, the clip
// the sample comes from (when the request names one), three lines on what
// cloning means, and "Not now" / "Clone my voice", which answer the gate
// (resolve(false) / resolve(true)).
//
// It comes in rising from the bottom edge while it fades in and leaves the
// same way, in 0.22 s with an ease-out; its height follows, so the column
// below moves with it. A change mid-way turns back from where it is.
//
// Main thread only; the gate outlives the card.

#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QorButton;
class VoiceConsent;

class VoiceConsentCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAnimationMs = 220;
  static const QString kEyebrow;
  static const QString kHeadline;
  static const QStringList kLines;

  explicit VoiceConsentCard(VoiceConsent& consent, QWidget* parent = nullptr);

  VoiceConsent& consent() const { return consent_; }
  // Whether the card is there or on its way in (false once it is leaving).
  bool isShowing() const { return showing_; }
  QLabel* clipLine() const { return clip_; }
  QorButton* notNowButton() const { return notNow_; }
  QorButton* cloneButton() const { return clone_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();
  // 0: gone, 1: fully in.
  void setShown(double progress);
  void place();

  VoiceConsent& consent_;
  bool showing_ = false;
  double progress_ = 0;
  QWidget* body_ = nullptr;
  QLabel* clip_ = nullptr;
  QorButton* notNow_ = nullptr;
  QorButton* clone_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QVariantAnimation* motion_ = nullptr;
};
