#pragma once
// The shell the take cards share, beside their frame (TakeCardFrame), their
// entry (TakeCardEntry) and the kept mark (TakeInTheCut):
//
// - TakeCard: a frame that comes and goes through a TakeCardEntry and
//   reports its height. cardHeight() is the layout's height for a width
//   while the card takes room (0 once it has faded out); heightChanged()
//   is sent when the card enters, when it has left, and whenever
//   reportHeight() or a resize finds another height than the last one
//   reported (width 320 while the card has none yet).
// - TakeTransport: the transport row of a card that plays an audio clip:
//   play, the scrubber (or its placeholder while there is no clip or take),
//   the spinner while generating, the elapsed time otherwise.
// - TakeCardKit: the kept row ("in the cut", then one ghost button at the
//   trailing edge), a wrapping row of controls, the symbols on the cards'
//   buttons, and the lookups every card makes of its clip and the playhead.
//
// Main thread only; the stores and the controller outlive the cards.

#include "Engine/Model/AudioClip.h"
#include "UI/Takes/TakeCardFrame.h"

#include <QIcon>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <optional>

struct MotionTiming;
class PillFlow;
class PlaybackController;
class ProjectStore;
class QorButton;
class QVBoxLayout;
class TakeCardChange;
class TakeCardEntry;
class TakeElapsed;
class TakePlayButton;
class TakeScrubber;
class TakeSpinner;
class TakeStore;
struct ProjectState;

class TakeCard : public TakeCardFrame {
  Q_OBJECT

 public:
  // The height the card takes at `width`: 0 while it takes no room.
  int cardHeight(int width) const;
  // The card's slide while it enters or leaves (points down from its place).
  double entryOffset() const;
  // ... and for a card that slides in from the side, points right of it.
  double entryShift() const;
  // Its opacity on the way in or out: 0 hidden, 1 shown.
  double entryPresence() const;
  // The card-wide ease of its changes.
  TakeCardChange* change() const { return change_; }

 signals:
  // The card's height may have changed (a group came or went, a row
  // appeared, the text wrapped anew).
  void heightChanged();
  // entryOffset() moved.
  void entryMoved();

 protected:
  explicit TakeCard(QWidget* parent, bool slidesFromTrailing = false);

  // The card's column: the frame's padding as its margins, `spacing` apart.
  QVBoxLayout* makeColumn(int spacing);
  // Calls `refresh` on every change of the group `groupID` in `takes`, of
  // the groups, and of the document's revision.
  void followGroup(TakeStore& takes, const QString& groupID, ProjectStore& store,
                   std::function<void()> refresh);
  // Calls `refresh` whenever the controller's coarse time or playing state
  // moves.
  void followPlayhead(PlaybackController& playback, std::function<void()> refresh);

  void enter(bool entering);
  // Eases the whole card into its next look when `key` (what the card's
  // look follows) differs from the last one; call before applying it.
  void easeChange(const QVariantList& key, const MotionTiming& timing);
  void reportHeight();
  void resizeEvent(QResizeEvent* event) override;

 private:
  TakeCardEntry* entry_ = nullptr;
  TakeCardChange* change_ = nullptr;
  int reportedHeight_ = -1;
};

struct TakeTransport {
  TakePlayButton* play = nullptr;
  TakeScrubber* scrubber = nullptr;
  QWidget* placeholder = nullptr;
  TakeSpinner* spinner = nullptr;
  TakeElapsed* elapsed = nullptr;

  // The row, 11 pt apart, added to `column`; its parts are children of
  // `card` and follow the playhead of `playback`. A drag on the scrubber
  // seeks `playback` to that point of the window of `clip()` (when there
  // is a clip).
  static TakeTransport build(QWidget& card, PlaybackController& playback, QVBoxLayout& column,
                             std::function<std::optional<AudioClip>()> clip);

  // Shows a group's clip: play enabled with a clip while nothing is being
  // generated; the scrubber over `takePath` (the current take's file, none
  // without a take) on the clip's window, dimmed when `dimmed`; the spinner
  // while generating, else the elapsed time of the clip.
  void show(const std::optional<AudioClip>& clip, const std::optional<QString>& takePath,
            bool generating, bool dimmed) const;
};

namespace TakeCardKit {

// A symbol as an icon the shared buttons tint with their foreground,
// turned by `turn` degrees about its centre.
QIcon glyphIcon(const QString& symbol, double turn = 0);

// A widget whose height follows its width, holding a wrapping row of
// controls `spacing` apart (`flow`).
QWidget* flowBox(QWidget* parent, PillFlow*& flow, double spacing);

// The controls of a kept group: "in the cut", then at the trailing edge a
// ghost button with `label` (into `button`) that calls `clicked`.
QWidget* keptRow(QWidget* parent, const QString& label, QorButton*& button,
                 std::function<void()> clicked);

// The first audio clip of `state` with the id; none without an id or clip.
std::optional<AudioClip> audioClip(const ProjectState& state, const std::optional<QUuid>& id);

// The playhead as the cards judge it: the later of the coarse time and the
// clock.
double now(PlaybackController& playback);

}  // namespace TakeCardKit
