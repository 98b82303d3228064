#pragma once
// The editor's keyboard and scroll wheel, without any view holding the
// focus: an application-wide event filter that sees every key and wheel
// event before the window and its widgets do.
//
//  - Key down: turns the chord into an editor command through the chosen
//    shortcut preset and runs it; a command that declines, a chord without
//    a binding and every guarded case pass the key on unchanged (to the
//    focused field, the menus' shortcuts and so on). Guards, in order: the
//    first-run introduction presenting; a modal dialog (sheet) over the
//    window; a dialog or tool window that is not the introduction's panel;
//    then the dictation key (only while dictation is available); then a
//    focused text field (or a label, or a widget marked with
//    kSelectedTextProperty, holding selected text), which keeps every key
//    except space in the empty chat composer.
//  - Dictation key, only while `isDictationAvailable()`: Ctrl+K (Alt and
//    Meta ignored, not with Shift) posts "qor.dictationKey" with "down", or
//    "hold" for an auto-repeat, and is consumed even in a text field;
//    releasing K posts "up" and passes. The application turns dictation on
//    (the chat composer listens); the shortcut list then names Ctrl+K for
//    dictation and never for a preset's command bound to it. Without
//    dictation (the default, as in tests of the monitor alone) Ctrl+K is
//    an ordinary chord and runs what the preset binds to it.
//  - Wheel over the timeline: scrolls, or with Alt zooms time, or with
//    Alt+Shift changes the lane height, one step per event.
//
// Qt hands one key press to the shortcut system first (a ShortcutOverride
// event) and then to the window and its widgets, and propagates an ignored
// event to parents; the filter may see one press several times. Every path
// that acts consumes at its first sighting (a press consumed at its
// ShortcutOverride also swallows the press that follows), and every path
// that passes changes nothing, so later sightings are harmless.
//
// Main thread only. The targets handed to install() must outlive the
// monitor; removing the monitor (destroying it) removes the filter.

#include "Engine/Shortcuts/EditorCommandTargets.h"
#include "Engine/Shortcuts/KeyChord.h"

#include <QObject>
#include <QString>

#include <optional>

class KeyBindingsStore;
class NotificationHub;
class QKeyEvent;
class QWheelEvent;
class QWidget;

class KeyboardMonitor : public QObject {
  Q_OBJECT

 public:
  static const QString kDictationNotification;  // "qor.dictationKey"
  static const QString kComposerIdentifier;     // "qor.composer"
  // A widget that selects text of its own drawing (the chat transcript) sets
  // this dynamic property to true while it holds selected text, and back to
  // false when the selection is gone; while it is true and the widget has
  // the focus, its keys (Ctrl+C, Ctrl+A) are its own, as a text field's are.
  static constexpr const char* kSelectedTextProperty = "qorHoldsSelectedText";
  static constexpr double kWheelZoomStep = 1.08;
  static constexpr double kWheelLaneStep = 1.05;
  static constexpr double kLinePoints = 8;  // points per wheel line

  // Reads the preset from `keys` and posts to `hub` (the shared ones by default).
  explicit KeyboardMonitor(QObject* parent = nullptr);
  KeyboardMonitor(KeyBindingsStore& keys, NotificationHub& hub, QObject* parent = nullptr);
  ~KeyboardMonitor() override;

  // Installs the filter on the application, once; later calls do nothing.
  void install(const EditorCommandTargets& targets);
  bool isInstalled() const { return targets_.has_value(); }

  // Whether Ctrl+K is the dictation key (see the class comment); off by default.
  void setDictationAvailable(bool available) { dictationAvailable_ = available; }
  bool isDictationAvailable() const { return dictationAvailable_; }

  // Whether `widget` is the chat composer's text view holding nothing but
  // white space: a multi-line text view that is, or lies inside, a widget
  // whose object name or accessible name is "qor.composer".
  static bool isEmptyComposer(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool keyDown(QObject* receiver, QKeyEvent& event);
  void keyUp(const QKeyEvent& event);
  bool wheel(QWheelEvent& event);

  KeyBindingsStore& keys_;
  NotificationHub& hub_;
  std::optional<EditorCommandTargets> targets_;
  // A press consumed at its ShortcutOverride; its KeyPress is swallowed.
  std::optional<KeyChord> swallowPress_;
  // A K press was seen since the last "up" (the first release always posts).
  bool upPending_ = true;
  bool dictationAvailable_ = false;
};
