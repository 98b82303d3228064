#pragma once
// The chat card of one voice-enhancement group: play the clip in place,
// choose how strongly the clean voice replaces the recording ("Light",
// "Natural", "Clean", or "Studio": the re-render through the project's
// cloned voice), compare with the untouched recording ("Original"), keep
// the result, reopen it ("Adjust") or go back to the original sound (the
// "xmark" button).
//
// It holds only its group id and whether it has shown the cloned-voice
// hint, and reads the group, the document and the player again on every
// refresh (EnhanceTakes::groupChanged for its id and groupsChanged,
// ProjectStore::revisionChanged, the controller's coarseTimeChanged and
// isPlayingChanged). Every action is an EnhanceTakes call or a playback
// call. While a blend renders every control but the "xmark" is disabled.
// With no group under its id it shows nothing.
//
// Main thread only; the stores and the controller outlive the card.

#include "Engine/Model/AudioClip.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Takes/TakeCard.h"

#include <QAbstractButton>
#include <QList>

#include <optional>

class PlaybackController;
class ProjectStore;
class QorButton;
class TakePlayButton;
class TakeText;

class EnhanceTakeCard : public TakeCard {
  Q_OBJECT

 public:
  struct Option {
    QString label;
    double value = 0;
  };
  // "Light" 0.35, "Natural" 0.65, "Clean" 1.0, "Studio" 2.0, in order.
  static const QList<Option>& options();
  static inline const QString kNoVoiceHint =
      QStringLiteral("Studio needs your cloned voice \u2014 ask qor to learn it");

  EnhanceTakeCard(QString groupID, EnhanceTakes& takes, ProjectStore& store,
                  PlaybackController& playback, QWidget* parent = nullptr);

  QString groupID() const { return groupID_; }
  bool hasGroup() const;
  bool showsNoVoiceHint() const { return noVoiceHint_; }

  // The meta line: the error alone, else the clip's name and what plays,
  // the hint when asked, "kept" for a kept group, joined by " · ".
  static QString meta(const EnhanceTakes::Group& group, bool noVoiceHint);
  // The option shown selected: none while the original plays.
  static std::optional<int> selectedOption(const EnhanceTakes::Group& group);

  // The actions.
  void togglePlay();
  void choose(int option);

  // The parts, for tests.
  TakePlayButton* playButton() const { return play_; }
  TakeText* title() const { return title_; }
  TakeText* metaLine() const { return meta_; }
  QorButton* closeButton() const { return close_; }
  QWidget* picker() const { return picker_; }
  QList<QAbstractButton*> optionButtons() const { return optionButtons_; }
  QAbstractButton* originalToggle() const { return original_; }
  QorButton* keepButton() const { return keep_; }
  QorButton* adjustButton() const { return adjust_; }
  QWidget* keptRow() const { return kept_; }

 private:
  std::optional<AudioClip> clip() const;
  double now() const;
  bool isPlayingThis() const;
  void refresh();

  QString groupID_;
  EnhanceTakes& takes_;
  ProjectStore& store_;
  PlaybackController& playback_;
  bool noVoiceHint_ = false;

  TakePlayButton* play_ = nullptr;
  TakeText* title_ = nullptr;
  TakeText* meta_ = nullptr;
  QorButton* close_ = nullptr;
  QWidget* kept_ = nullptr;
  QorButton* adjust_ = nullptr;
  QWidget* picker_ = nullptr;
  QList<QAbstractButton*> optionButtons_;
  QWidget* actions_ = nullptr;
  QAbstractButton* original_ = nullptr;
  QorButton* keep_ = nullptr;
};
