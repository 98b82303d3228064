#pragma once
// The colour page's "look" card: the look dropdown (every registered LUT,
// sorted by code point, "No look" to clear), the "mix" slider while the
// clip has a look, "Import .cube LUT", a line naming the files the last
// import could not read, and the look variant of the siblings row.
// Main thread only.

#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorEnvironment.h"

class CameraSiblingsRow;
class PunchIn;
class QLabel;
class QorDropdown;
class QorSliderRow;
class VideoClipInspector;

class LutCard : public InspectorCard {
  Q_OBJECT

 public:
  LutCard(VideoClipInspector& owner, InspectorEnvironment env, const VideoClip& clip,
          QWidget* parent = nullptr);
  void showClip(const VideoClip& clip);
  void setActive(bool active);

  // Every registered LUT name, sorted by code point.
  static QStringList lookNames();
  // "Couldn't import bad.cube." for the files named, none for none.
  static std::optional<QString> failureText(const QStringList& files);
  // Runs the injected open dialog and imports what it gives.
  void importFromPanel();

  QorDropdown* dropdown() const { return dropdown_; }
  QorSliderRow* mixRow() const { return mix_; }
  PunchIn* importRow() const { return import_; }
  QLabel* failureLabel() const { return failure_; }
  CameraSiblingsRow* siblings() const { return siblings_; }

 private:
  VideoClipInspector& owner_;
  InspectorEnvironment env_;
  QorDropdown* dropdown_;
  QorSliderRow* mix_;
  PunchIn* import_;
  QLabel* failure_;
  CameraSiblingsRow* siblings_;
};
