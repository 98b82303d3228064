#pragma once
// The selected clip's tools in the timeline toolbar, shown while an item is
// primary: mute, separate audio, the speed chip and delete. Each action is
// one edit operation (at most one undo step).
//
//   mute      toggles the primary item's mute, whatever its kind (a motion
//             clip: nothing); its icon follows only a selected video clip
//   separate  moves a selected video clip's sound into its own audio clip;
//             enabled for an unmuted video clip without a link
//   speed     SpeedChip over the presets 0.25, 0.5, 1, 1.5, 2, 4
//   delete    deletes the whole selection (linked partners follow, locked
//             tracks stay), then clears the selection even when nothing went
//
// "The selected clip" is the primary id's video clip; audio and motion
// clips do not count. Main thread only.

#include "Engine/Model/VideoClip.h"

#include <QWidget>

#include <optional>

class EditorUIState;
class ProjectStore;
class SpeedChip;
class TimelineToolButton;

class ContextualTools : public QWidget {
  Q_OBJECT

 public:
  ContextualTools(ProjectStore& store, EditorUIState& ui, QWidget* parent = nullptr);

  std::optional<VideoClip> selectedClip() const;

  TimelineToolButton& muteTool() const { return *mute_; }
  TimelineToolButton& separateTool() const { return *separate_; }
  SpeedChip& speedChip() const { return *speed_; }
  TimelineToolButton& deleteTool() const { return *delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelineToolButton* mute_;
  TimelineToolButton* separate_;
  SpeedChip* speed_;
  TimelineToolButton* delete_;
};
