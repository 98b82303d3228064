#pragma once
// The card that asks the owner, in the chat column, whether qor may clone
// their voice. It shows while its gate's request waits (isPresenting) and is
// empty otherwise: the eyebrow "learn your voice", the headline, the clip
// the sample comes from (when the request names one), three lines on what
// cloning means, and "Not now" / "Clone my voice", which answer the gate
// (resolve(false) / resolve(true)).
//
// It comes in and leaves as a RisingCard (0.22 s, ease-out).
//
// Main thread only; the gate outlives the card.

#include "UI/Chat/RisingCard.h"

class QLabel;
class QorButton;
class VoiceConsent;

class VoiceConsentCard : public RisingCard {
  Q_OBJECT

 public:
  static const QString kEyebrow;
  static const QString kHeadline;
  static const QStringList kLines;

  explicit VoiceConsentCard(VoiceConsent& consent, QWidget* parent = nullptr);

  VoiceConsent& consent() const { return consent_; }
  QLabel* clipLine() const { return clip_; }
  QorButton* notNowButton() const { return notNow_; }
  QorButton* cloneButton() const { return clone_; }

 private:
  void follow();

  VoiceConsent& consent_;
  QLabel* clip_ = nullptr;
  QorButton* notNow_ = nullptr;
  QorButton* clone_ = nullptr;
};
