#pragma once
// The video-clip inspector's colour page, top to bottom: the read, the
// camera card, "light" (exposure, contrast, lift, gamma, gain), "color"
// (saturation, temperature, tint, skin protect), "wheels" (shadows,
// midtones, highlights), the look, the look chain and "Reset all color".
// Values are read from the store's current document at every paint; which
// rows exist follows the clip copy the inspector shows. Main thread only.

#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"

class CameraCard;
class ColorReadCard;
class LookChainCard;
class LutCard;
class QorSliderRow;
class ResetRow;
class VideoClipInspector;
class WheelRow;

class ColorPage : public InspectorPage {
  Q_OBJECT

 public:
  ColorPage(VideoClipInspector& owner, InspectorEnvironment env, const VideoClip& clip,
            QWidget* parent = nullptr);
  void showClip(const VideoClip& clip);
  // The read, the camera and the siblings work only while the page is shown.
  void setActive(bool active);

  // Whether "Reset all color" is offered for `clip`.
  static bool offersReset(const VideoClip& clip);

  ColorReadCard* colorReadCard() const { return colorRead_; }
  CameraCard* cameraCard() const { return camera_; }
  // The nine grade rows in page order.
  QList<QorSliderRow*> gradeRows() const { return gradeRows_; }
  QList<WheelRow*> wheelRows() const { return wheels_; }
  LutCard* lutCard() const { return lut_; }
  LookChainCard* lookChain() const { return chain_; }
  ResetRow* resetRow() const { return reset_; }

 private:
  VideoClipInspector& owner_;
  ColorReadCard* colorRead_;
  CameraCard* camera_;
  QList<QorSliderRow*> gradeRows_;
  QList<double GradeSettings::*> gradeFields_;
  QList<WheelRow*> wheels_;
  LutCard* lut_;
  LookChainCard* chain_;
  ResetRow* reset_;
};
