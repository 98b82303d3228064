#pragma once
// The chat card of one video take group (a generated bridge in a cut): play
// the bridge in context on the main timeline (from 1.5 s before it to 1.5 s
// after it), flip takes, keep the bridge, reopen a kept one, or remove it
// and close the cut back up. Its steer row (VideoSteerRow) stands under it;
// VideoTakeSlot holds the two as the chat places them under a reply.
//
// It holds only its group id and reads the group, the document and the
// player again on every refresh: the group's changes (groupChanged for its
// id, and the store's groupsChanged), ProjectStore::revisionChanged, and
// the controller's coarseTimeChanged and isPlayingChanged (never the 60 Hz
// clock). Every action is a VideoTakes call or a playback call. With no
// group under its id it shows nothing.
//
// Main thread only; the stores and the controller outlive the card.

#include "Engine/Model/VideoClip.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Takes/TakeCard.h"

#include <optional>

class PlaybackController;
class PillFlow;
class ProjectStore;
class QorButton;
class TakePicker;
class TakePlayButton;
class TakeSpinner;
class TakeText;
class VideoSteerRow;

class VideoTakeCard : public TakeCard {
  Q_OBJECT

 public:
  // Seconds of context played before and after the bridge.
  static constexpr double kContext = 1.5;

  VideoTakeCard(QString groupID, VideoTakes& takes, ProjectStore& store,
                PlaybackController& playback, QWidget* parent = nullptr);

  QString groupID() const { return groupID_; }
  bool hasGroup() const;
  // cardHeight(width): 0 without a group.

  // "transition · 4s · at 0:12", then " · take 2 of 3" from two takes on.
  static QString details(const VideoTakes::Group& group);
  // Whether `clip` is being played at `t`: from 1.5 s before it (0.05 s of
  // lead) to 1.5 s after its end.
  static bool isPlayingThisBridge(bool playing, const std::optional<VideoClip>& clip, double t);
  // Where play starts from the playhead `t`: the lead-in point (1.5 s
  // before the bridge, at least 0) when `t` lies before it or from 1.4 s
  // after the bridge's end on; nothing (play where it is) otherwise.
  static std::optional<double> playFrom(const VideoClip& clip, double t);

  // The play button's action.
  void togglePlay();

  // The parts, for tests and the chat's placement.
  TakePlayButton* playButton() const { return play_; }
  TakeText* promptLine() const { return prompt_; }
  TakeText* detailsLine() const { return details_; }
  TakeText* errorLine() const { return error_; }
  TakeSpinner* spinner() const { return spinner_; }
  TakePicker* picker() const { return picker_; }
  QorButton* keepButton() const { return keep_; }
  QorButton* removeButton() const { return remove_; }
  QorButton* changeTakeButton() const { return changeTake_; }
  QWidget* keptRow() const { return kept_; }
  QWidget* decideRow() const { return controls_; }

 private:
  std::optional<VideoClip> clip() const;
  double now() const;
  void refresh();
  void refreshPlaying();
  void arrangeDecideRow(bool withPicker);

  QString groupID_;
  VideoTakes& takes_;
  ProjectStore& store_;
  PlaybackController& playback_;

  TakePlayButton* play_ = nullptr;
  TakeText* prompt_ = nullptr;
  TakeText* details_ = nullptr;
  TakeText* error_ = nullptr;
  TakeSpinner* spinner_ = nullptr;
  QWidget* controls_ = nullptr;
  PillFlow* flow_ = nullptr;
  bool pickerInFlow_ = false;
  TakePicker* picker_ = nullptr;
  QorButton* keep_ = nullptr;
  QorButton* remove_ = nullptr;
  QWidget* kept_ = nullptr;
  QorButton* changeTake_ = nullptr;
};

// The card and its steer row as one child of the chat list: the card at the
// top, the row under the card's frame, lined up with it.
class VideoTakeSlot : public QWidget {
  Q_OBJECT

 public:
  // Between the card's frame and the steer row.
  static constexpr int kRowGap = 6;

  VideoTakeSlot(QString groupID, VideoTakes& takes, ProjectStore& store,
                PlaybackController& playback, QWidget* parent = nullptr);

  QString groupID() const;
  VideoTakeCard* card() const { return card_; }
  VideoSteerRow* steerRow() const { return steer_; }
  // The slot's height at `width` (the card's shadow room kept at the
  // bottom): 0 while the card shows nothing.
  int slotHeight(int width) const;
  double entryOffset() const;

 signals:
  void heightChanged();
  void entryMoved();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();
  VideoTakeCard* card_ = nullptr;
  VideoSteerRow* steer_ = nullptr;
};
