#pragma once
// The video-clip inspector's sound page and the cards it shares with the
// audio inspector. On the sound page the clip's sound is edited on its
// linked audio clip when it has one, else on the clip itself:
//  - "level": volume (disabled while muted) and the "Mute" switch;
//  - "fades": fade in and fade out, 0 … 4 s;
//  - "enhance" (only with a linked audio clip): the voice-enhancement row;
//  - "routing": "Unlink audio", or "Separate audio to A1" (disabled for a
//    muted clip).
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/QorSliderBinding.h"

class ActionRow;
class CardTitle;
class EnhanceVoiceRow;
class EnhanceTakes;
class InspectorCard;
class QorSliderRow;
class QorToggleRow;
class VideoClipInspector;

// The level and fades cards, shared with the audio inspector.
struct SoundCards {
  InspectorCard* level = nullptr;
  QorSliderRow* volume = nullptr;
  QorToggleRow* mute = nullptr;
  InspectorCard* fades = nullptr;
  QorSliderRow* fadeIn = nullptr;
  QorSliderRow* fadeOut = nullptr;

  static SoundCards make(QorSliderBinding volume, QorSliderBinding fadeIn, QorSliderBinding fadeOut,
                         bool muted);
  // Shows new bindings and the mute state.
  void show(QorSliderBinding volume, QorSliderBinding fadeIn, QorSliderBinding fadeOut, bool muted);
  // "%.1fs", the value clamped to ±1e9 first.
  static QString secondsText(double seconds);
};

class SoundPage : public InspectorPage {
  Q_OBJECT

 public:
  SoundPage(VideoClipInspector& owner, InspectorEnvironment env, QWidget* parent = nullptr);
  void showClip();

  // The cards shown, in order.
  QList<InspectorCard*> shownCards() const;
  const SoundCards& cards() const { return cards_; }
  InspectorCard* enhanceCard() const { return enhance_; }
  EnhanceVoiceRow* enhanceRow() const { return enhanceRow_; }
  ActionRow* unlinkRow() const { return unlink_; }
  ActionRow* separateRow() const { return separate_; }

 private:
  VideoClipInspector& owner_;
  SoundCards cards_;
  InspectorCard* enhance_;
  EnhanceVoiceRow* enhanceRow_ = nullptr;  // none without an enhancement store
  InspectorCard* routing_;
  ActionRow* unlink_;
  ActionRow* separate_;
};
