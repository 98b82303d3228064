#pragma once
// The slip of a video clip block: its body dragged with Meta held at the
// drag's start. The clip keeps its place and length on the timeline; its
// in-point moves by −travel / pps × speed source seconds (dragging right
// shows earlier material), never below 0 and, when the media's length is
// known, never so far that the out-point passes the media's end. The
// clip's linked sound (the first audio clip of its link group) slips with
// it by the same source seconds, so picture and sound stay in step; the
// pair's slip stops where either half runs out of media. A sound on a
// locked track stays as it is and bounds nothing.
//
// Live: every change rebuilds the document from the one the slip began
// with and publishes it without an undo step; finish() records the slip as
// one undo step. No ghost, no snapping. The readout: "slip ±amount" and
// "source " with the in-point now shown, both at 30 fps.
//
// Main thread only. One instance per drag.

#include "Engine/Model/ProjectState.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

class EditorUIState;
class ProjectStore;

class ClipSlip {
 public:
  static constexpr int kReadoutFps = 30;

  ClipSlip(ProjectStore& store, EditorUIState& ui, const QUuid& id,
           std::optional<double> sourceLength);
  ~ClipSlip();
  ClipSlip(const ClipSlip&) = delete;
  ClipSlip& operator=(const ClipSlip&) = delete;

  // `translationX`: horizontal travel since the press, points.
  void change(qreal translationX, QPointF viewportPoint);
  void finish();

  // The in-point change (source seconds) a slip of `seconds` timeline
  // seconds makes on `clip`, within its bounds.
  static double slipAmount(const VideoClip& clip, double seconds,
                           std::optional<double> sourceLength);
  // `amount` (source seconds, as slipAmount gives it) cut down so that
  // `sound`'s in-point stays at or above 0 and, when its media's length is
  // known, its out-point does not pass the media's end.
  static double soundBound(const AudioClip& sound, double amount,
                           std::optional<double> soundLength);

 private:
  ProjectStore& store_;
  EditorUIState& ui_;
  QUuid id_;
  std::optional<double> sourceLength_;
  std::optional<QUuid> soundID_;  // the linked sound that slips along
  std::optional<double> soundLength_;
  ProjectState base_;
  qreal hScrollAtStart_ = 0;
  QString cursorOwner_;
  bool ended_ = false;
};
