#pragma once
// The timeline panel's one-line toolbar, 26 points high:
//   play | time pill | tool group | snap | magnet | clip tools | "N selected"
//   | flexible space | shortcuts help | zoom − +
// Which optional controls show, and the spacing, follow the toolbar's width,
// the selection and the shortcut preset (TimelineToolbarPlan); the toolbar
// re-plans whenever any of them changes.
//
// It changes only shared state: the tool, the snap and magnet flags, the
// zoom, the selection and, through one undoable change each, the document
// (a new title; the gaps of track 0 closed when the magnet turns on).
// Main thread only.

#include "Engine/Model/MotionClip.h"
#include "UI/Timeline/TimelineToolbarPlan.h"

#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class ContextualTools;
class EditorUIState;
class KeyBindingsStore;
class ProjectStore;
class QHBoxLayout;
class QLabel;
class ShortcutsPopover;
class TimecodePill;
class TimelinePlayhead;
class TimelineToolButton;
struct ProjectState;

class TimelineToolbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 26;
  static constexpr qreal kZoomStep = 1.35;

  // Builds a new title clip for a text at a time (not yet in the document);
  // none when no track may take it.
  using TitleFactory = std::function<std::optional<MotionClip>(
      const QString& content, double atSeconds, const ProjectState&)>;

  // Over shared objects, none owned; all must outlive the toolbar.
  TimelineToolbar(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
                  KeyBindingsStore& keyBindings, QWidget* parent = nullptr);

  // Without a factory the title button does nothing.
  void setTitleFactory(TitleFactory factory) { titleFactory_ = std::move(factory); }

  // The plan in force for the current width and state.
  const TimelineToolbarPlan& plan() const { return plan_; }
  // The selected clip's tools; shown only while a clip is primary.
  ContextualTools& contextualTools() const { return *contextual_; }
  // How far the clip tools are in: 0…1, eased in and out over 0.15 s.
  double contextualShown() const;
  // The "?" button's help, made on first use; open while the button is lit.
  ShortcutsPopover& shortcutsPopover();
  void toggleShortcuts();
  TimecodePill& timecodePill() const { return *pill_; }

  // The title button's action: a title "Title" at the playhead in one
  // undoable change (raising the track count when its track is new), then
  // selected alone and shown in the inspector. With no unlocked track it
  // inserts nothing and says why in the editor's notice.
  void addTitle();
  // The magnet button's action: toggles under capcut (closing the gaps of
  // track 0 in one undoable change when it turns on); nothing otherwise.
  void magnetClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeContextual();
  void replan();
  void refreshStates();

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelinePlayhead& playhead_;
  KeyBindingsStore& keyBindings_;
  TitleFactory titleFactory_;
  TimelineToolbarPlan plan_;

  QHBoxLayout* row_;
  TimelineToolButton* play_;
  TimecodePill* pill_;
  TimelineToolButton* selectTool_;
  TimelineToolButton* razorTool_;
  TimelineToolButton* snap_;
  TimelineToolButton* magnet_;
  ContextualTools* contextual_;
  AnimatedValue* contextualIn_;
  QLabel* count_;
  TimelineToolButton* shortcuts_;
  ShortcutsPopover* popover_ = nullptr;
  QWidget* zoomGroup_;
};
