#pragma once
// The trim of one edge of a video or audio clip block, dragged by its trim
// handle: regular (the edge moves), ripple (Ctrl: everything after the clip
// follows) or roll (Alt, when a neighbour meets the edge within 0.02 s: the
// cut between the two moves). The mode is read from the modifiers on every
// change.
//
// The drag is live: every change rebuilds the document from the one the
// drag began with plus the trim so far, rounded to whole frames of the
// project's rate (at least 1 fps), and publishes it without an undo step;
// finish() records the whole drag as one undo step (also when it ends where
// it began). A change whose rounded amount differs from the last applied one
// by less than 0.0001 s publishes nothing. With snapping on, the edge is
// caught within 7 points of a candidate and held until it is 1.8 times that
// away; it never goes before time 0.
//
// The readout (always at 30 fps): "[ripple |roll ]±amount", then the new
// length, or "cut at " and the cut's time in a video roll. An audio trim
// shows "ripple " only, and its new length in every mode.
//
// Main thread only. One instance per drag; the handle's last mode (which
// colours its grip) outlives it through `lastMode`.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ProjectState.h"

#include <qnamespace.h>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

class EditorUIState;
class ProjectStore;

enum class TrimMode { regular, ripple, roll };

// Seconds of media behind a video or audio item: the duration of the first
// library item of its file that states one; nothing when the library does
// not know the file (then only the other bounds hold).
std::optional<double> mediaLength(const ProjectState& state, const QUuid& itemID);

class ClipTrim {
 public:
  static constexpr qreal kHandleWidth = 8;
  static constexpr qreal kSnapRadius = 7;     // points
  static constexpr qreal kSnapRelease = 1.8;  // × the radius
  static constexpr double kMinLength = 0.1;
  static constexpr double kReapplyGuard = 0.0001;
  static constexpr int kReadoutFps = 30;

  enum class Kind { video, audio };

  // `lastMode` is the handle's mode, kept by the caller between drags.
  ClipTrim(ProjectStore& store, EditorUIState& ui, Kind kind, const QUuid& id,
           EditorOps::TrimEdge edge, std::optional<double> sourceLength, double playhead,
           TrimMode& lastMode);
  ~ClipTrim();
  ClipTrim(const ClipTrim&) = delete;
  ClipTrim& operator=(const ClipTrim&) = delete;

  // One pointer change: horizontal travel since the press (points), the
  // modifiers held now and the pointer in the viewport's coordinates.
  void change(qreal translationX, Qt::KeyboardModifiers modifiers, QPointF viewportPoint);
  // Records the drag as one undo step and clears the feedback.
  void finish();

  // ---- Rules, exposed for the block and the tests ---------------------------
  // The neighbour on the clip's track whose end (leading) or start (trailing)
  // lies within 0.02 s of the edge; motion clips never count.
  static std::optional<QUuid> adjacentClipID(const ProjectState& state, const QUuid& id,
                                             EditorOps::TrimEdge edge);
  static std::optional<QUuid> adjacentAudioID(const ProjectState& state, const QUuid& id,
                                              EditorOps::TrimEdge edge);
  // `seconds` on whole frames of `fps` (at least 1), halves away from zero.
  static double roundToFrames(double seconds, double fps);
  // Moves the cut between clip `id` and `partner` by up to `delta` seconds,
  // keeping 0.1 s of each, source starts at or above 0 and the clip within
  // `sourceLength` (trailing edge). Speeds of 1 for audio. Returns the
  // distance the cut moved.
  static double roll(Kind kind, const QUuid& id, const QUuid& partner, EditorOps::TrimEdge edge,
                     double delta, std::optional<double> sourceLength, ProjectState& state);

 private:
  TrimMode modeFor(Qt::KeyboardModifiers modifiers) const;
  void applyLive(double totalDelta, QPointF viewportPoint);
  std::optional<QUuid> partnerIn(const ProjectState& state) const;

  ProjectStore& store_;
  EditorUIState& ui_;
  Kind kind_;
  QUuid id_;
  EditorOps::TrimEdge edge_;
  std::optional<double> sourceLength_;
  double playhead_;
  TrimMode& mode_;
  ProjectState base_;
  qreal hScrollAtStart_ = 0;
  std::optional<QUuid> rollPartner_;
  QList<double> snapCands_;
  std::optional<double> snapHeld_;
  std::optional<double> lastApplied_;
  QString cursorOwner_;
  bool ended_ = false;
};
