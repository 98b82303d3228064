#pragma once
// The chat card of one music take group: play the bed in place on the main
// timeline, see which window of the piece the clip plays and its tempo,
// flip takes, ask for another, steer the next one, keep the bed, reopen a
// kept bed or remove the music.
//
// It holds only its group id (and whether the steer chips are open) and
// reads the group, the document and the player again on every refresh:
// the group's changes (MusicTakes::groupChanged for its id, and the
// store's groupsChanged), ProjectStore::revisionChanged, and the
// controller's coarseTimeChanged and isPlayingChanged. The 60 Hz playhead
// reaches only the scrubber and the elapsed time, which follow the clock
// themselves. Every action is a MusicTakes call or a playback call; the
// card plays nothing itself. With no group under its id it shows nothing.
//
// Main thread only; the stores and the controller outlive the card.

#include "Engine/Model/AudioClip.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Takes/TakeCard.h"

#include <optional>

class PlaybackController;
class ProjectStore;
class QorButton;
class AnimatedValue;
class RefineChip;
class TakeElapsed;
class TakePicker;
class TakePlayButton;
class TakeScrubber;
class TakeSpinner;
class TakeText;

class MusicTakeCard : public TakeCard {
  Q_OBJECT

 public:
  MusicTakeCard(QString groupID, MusicTakes& takes, ProjectStore& store,
                PlaybackController& playback, QWidget* parent = nullptr);

  QString groupID() const { return groupID_; }
  // Whether a group stands under the id (else the card shows nothing).
  bool hasGroup() const;
  bool showsRefinements() const { return showRefinements_; }
  // How far the chips are open, 0…1 (eased over 0.18 s each way).
  double chipsShown() const;
  // cardHeight(width): 0 without a group.

  // The meta line of a group whose clip is `clip`: the error alone, else
  // "0:12–0:42 of 1:35 · 92 bpm · kept" with the parts that apply.
  static QString meta(const MusicTakes::Group& group, const std::optional<AudioClip>& clip);
  // Whether `clip` is being played at `t` (with 0.05 s of lead).
  static bool isPlayingThisBed(bool playing, const std::optional<AudioClip>& clip, double t);

  // The play button's action.
  void togglePlay();

  // The parts, for tests and the chat's placement.
  TakePlayButton* playButton() const { return transport_.play; }
  TakeScrubber* scrubber() const { return transport_.scrubber; }
  TakeElapsed* elapsed() const { return transport_.elapsed; }
  TakePicker* picker() const { return picker_; }
  TakeText* title() const { return title_; }
  TakeText* metaLine() const { return meta_; }
  QorButton* tryAnotherButton() const { return tryAnother_; }
  QorButton* steerButton() const { return steer_; }
  QorButton* keepButton() const { return keep_; }
  QorButton* removeButton() const { return remove_; }
  QorButton* changeTakeButton() const { return changeTake_; }
  QWidget* keptRow() const { return kept_; }
  QWidget* placeholder() const { return transport_.placeholder; }
  TakeSpinner* spinner() const { return transport_.spinner; }
  QList<RefineChip*> chips() const { return chips_; }

 private:
  std::optional<AudioClip> clip() const;
  double now() const;
  void refresh();
  void refreshPlaying();
  void setShowRefinements(bool show);
  void placeChips();

  QString groupID_;
  MusicTakes& takes_;
  ProjectStore& store_;
  PlaybackController& playback_;
  bool showRefinements_ = false;
  bool keptNow_ = false;
  AnimatedValue* chipsIn_ = nullptr;
  AnimatedValue* steerTurn_ = nullptr;

  TakeTransport transport_;
  TakeText* title_ = nullptr;
  TakeText* meta_ = nullptr;
  QWidget* controls_ = nullptr;
  TakePicker* picker_ = nullptr;
  QorButton* tryAnother_ = nullptr;
  QorButton* steer_ = nullptr;
  QorButton* keep_ = nullptr;
  QorButton* remove_ = nullptr;
  QWidget* kept_ = nullptr;
  QorButton* changeTake_ = nullptr;
  QWidget* refinements_ = nullptr;
  QList<RefineChip*> chips_;
};
