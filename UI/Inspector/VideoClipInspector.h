#pragma once
// The inspector of one video clip, on one of three pages the column keeps:
// the main page (colour summary, sound, speed, blend and opacity), the
// colour page and the sound page. Texts that summarise the clip (header
// kind, badges, active speed chip, blend choice) come from the copy handed
// in by the column at every refresh; sliders read and write the store's
// current document, finding the clip by id at every call: when the clip is
// gone they read 1 (volume, opacity) or 0 (grade) and change nothing.
// A clip with a linked audio clip has its sound edited on that audio clip.
// Main thread only.

#include "Engine/Model/AudioClip.h"
#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/QorSliderBinding.h"
#include "UI/Inspector/WheelRow.h"

#include <functional>
#include <optional>

class CameraCard;
class CardTitle;
class ColorPage;
class ColorReadCard;
class GeneratedShotCard;
class InspectorCard;
class InspectorHeader;
class InspectorPage;
class PageHeader;
class PunchIn;
class QorDropdown;
class QorSliderRow;
class QStackedWidget;
class SoundPage;
class SpeedChips;

class VideoClipInspector : public ClipInspector {
  Q_OBJECT

 public:
  enum class Page { root, color, sound };
  // The column's page, read and written through the column.
  struct PageBinding {
    std::function<Page()> get;
    std::function<void(Page)> set;
  };

  // Blend options in menu order ("normal" is the placeholder "Normal").
  static const QStringList kBlendOptions;

  VideoClipInspector(InspectorEnvironment env, const VideoClip& clip, PageBinding page,
                     QWidget* parent = nullptr);

  void refresh(const InspectorRouting::Route& route) override;
  // Shows the clip (a copy from the store's current document) on the page
  // the binding gives.
  void showClip(const VideoClip& clip);

  const VideoClip& clip() const { return clip_; }
  std::optional<AudioClip> linkedAudio() const;
  QString headerKind() const;
  bool isSoundMuted() const;
  QorSliderBinding volumeBinding() const;
  QorSliderBinding opacityBinding() const;
  // A binding over one value of the clip's primary grade.
  QorSliderBinding gradeBinding(double GradeSettings::*field) const;
  void setBlendMode(std::optional<QString> option);

  // Colour page. Actions find the clip by id in the store's current
  // document; each is one undo step followed by a preview refresh, and a
  // clip that is gone records nothing.
  // A live binding of one wheel of the primary grade ([0, 0, 0] when the
  // clip is gone).
  WheelBinding wheelBinding(ColorWheels::Wheel ColorWheels::*wheel) const;
  // A binding over one stage's amount (100 when the clip or stage is gone).
  QorSliderBinding effectAmountBinding(const QUuid& id) const;
  void mutateEffect(const QUuid& id, const std::function<void(ClipEffect&)>& edit);
  void toggleEffect(const QUuid& id);
  // Moves the stage by `step` places; past either end nothing moves (the
  // step is still recorded).
  void moveEffect(const QUuid& id, int step);
  void removeEffect(const QUuid& id);
  // The look (none clears it); a look chosen at mix 0 gets mix 100.
  void setLUT(std::optional<QString> name);
  // Imports the ".cube" files in order and gives the clip the first that
  // imports; returns the file names of those that failed.
  QStringList importLUTs(const QStringList& paths);
  // The neutral grade and an empty stack.
  void resetAllColor();

  // Sound page. A fade binding acts on the linked audio clip when there is
  // one (the audio field), else on the clip (0 when the item is gone).
  QorSliderBinding fadeBinding(double VideoClip::*videoField, double AudioClip::*audioField) const;
  void toggleMute();
  void separateAudio();
  void unlinkAudio();

  // Parts, for tests and screenshots.
  InspectorHeader* header() const { return header_; }
  CardTitle* colorTitle() const { return colorTitle_; }
  CardTitle* soundTitle() const { return soundTitle_; }
  QorSliderRow* volumeRow() const { return volume_; }
  QorSliderRow* opacityRow() const { return opacity_; }
  QList<QorSliderRow*> gradeRows() const { return gradeRows_; }
  SpeedChips* speedChips() const { return speed_; }
  QorDropdown* blendMenu() const { return blend_; }
  PunchIn* colorPunchIn() const { return colorPunch_; }
  PunchIn* soundPunchIn() const { return soundPunch_; }
  PageHeader* soundPageHeader() const { return soundHeader_; }
  ColorPage* colorPage() const { return colorPage_; }
  SoundPage* soundPage() const { return soundPage_; }
  ColorReadCard* colorReadCard() const;
  CameraCard* cameraCard() const;
  // The generated-shot card (its wrapping card is hidden for a clip
  // without a generation record).
  GeneratedShotCard* generatedShotCard() const { return generated_; }
  bool showsGeneratedShot() const;
  Page shownPage() const;

 private:
  QWidget* buildRoot();
  QWidget* buildSubPage(const QString& title, PageHeader** header, QWidget* body);
  // One undoable change of the clip, then a preview refresh; nothing when
  // the clip is gone.
  void mutateClip(const std::function<void(VideoClip&)>& change);
  // The store's current copy of the clip, if it is still there.
  std::optional<VideoClip> current() const;

  InspectorEnvironment env_;
  VideoClip clip_;
  PageBinding page_;
  QStackedWidget* pages_;
  InspectorHeader* header_ = nullptr;
  CardTitle* colorTitle_ = nullptr;
  CardTitle* soundTitle_ = nullptr;
  QorSliderRow* volume_ = nullptr;
  QorSliderRow* opacity_ = nullptr;
  QList<QorSliderRow*> gradeRows_;
  SpeedChips* speed_ = nullptr;
  QorDropdown* blend_ = nullptr;
  PunchIn* colorPunch_ = nullptr;
  PunchIn* soundPunch_ = nullptr;
  PageHeader* colorHeader_ = nullptr;
  PageHeader* soundHeader_ = nullptr;
  InspectorCard* generatedCard_ = nullptr;
  GeneratedShotCard* generated_ = nullptr;
  ColorPage* colorPage_ = nullptr;
  SoundPage* soundPage_ = nullptr;
};
