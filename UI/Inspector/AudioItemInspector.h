#pragma once
// The inspector of one audio clip: the header ("audio · a" and the track
// number from 1), then "level" (volume, disabled while muted, and "Mute"),
// "fades" (fade in and out, 0 … 4 s) and "enhance" (the voice-enhancement
// row). Sliders read and write the store's current document, finding the
// clip by id at every call (volume 1 and fades 0 when it is gone).
// Main thread only.

#include "Engine/Model/AudioClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/SoundPage.h"

class EnhanceVoiceRow;
class InspectorHeader;

class AudioItemInspector : public ClipInspector {
  Q_OBJECT

 public:
  AudioItemInspector(InspectorEnvironment env, const AudioClip& item, QWidget* parent = nullptr);
  void refresh(const InspectorRouting::Route& route) override;
  const AudioClip& item() const { return item_; }
  InspectorHeader* header() const { return header_; }
  const SoundCards& cards() const { return cards_; }
  EnhanceVoiceRow* enhanceRow() const { return enhance_; }  // none: no enhance card

  static QString headerKind(const AudioClip& item);
  QorSliderBinding volumeBinding() const;
  QorSliderBinding fadeBinding(double AudioClip::*field) const;

 private:
  void showItem();

  InspectorEnvironment env_;
  AudioClip item_;
  InspectorHeader* header_;
  SoundCards cards_;
  EnhanceVoiceRow* enhance_ = nullptr;  // none without an enhancement store
};
