#pragma once
// The inspector of one audio clip in its first form: the header ("audio ·
// a" and the track number from 1). Its sound controls come with the sound
// page. Main thread only.

#include "Engine/Model/AudioClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"

class InspectorHeader;

class AudioItemInspector : public ClipInspector {
  Q_OBJECT

 public:
  AudioItemInspector(InspectorEnvironment env, const AudioClip& item, QWidget* parent = nullptr);
  void refresh(const InspectorRouting::Route& route) override;
  const AudioClip& item() const { return item_; }
  InspectorHeader* header() const { return header_; }

  static QString headerKind(const AudioClip& item);

 private:
  AudioClip item_;
  InspectorHeader* header_;
};
