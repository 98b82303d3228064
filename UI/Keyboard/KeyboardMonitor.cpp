#include "UI/Keyboard/KeyboardMonitor.h"

#include "Engine/EditorState/EditorCommands.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Engine/Shortcuts/ShortcutPreset.h"
#include "Platform/NotificationHub.h"
#include "UI/Keyboard/KeyEventChord.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

const QString KeyboardMonitor::kDictationNotification = QStringLiteral("qor.dictationKey");
const QString KeyboardMonitor::kComposerIdentifier = QStringLiteral("qor.composer");

namespace {

// The top-level widget an event is delivered in.
QWidget* keyWindowOf(QObject* receiver) {
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window();
  if (auto* window = qobject_cast<QWindow*>(receiver)) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == window) return top;
  }
  return QApplication::activeWindow();
}

bool isCeremonyPanel(const QWidget* window) { return window->inherits("QorCeremonyPanel"); }

// A modal dialog (a sheet or an application-modal window) other than the
// window itself and the introduction's panel.
bool hasSheet(const QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != window && !isCeremonyPanel(modal);
}

bool isPanel(const QWidget* window) {
  if (!window || isCeremonyPanel(window)) return false;
  if (qobject_cast<const QDialog*>(window)) return true;
  switch (window->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Popup:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

bool isTextObject(const QWidget* w) {
  if (!w) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
      qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
    return true;
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  // A label's selected text (the chat's cards) keeps Copy and Select All.
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->hasSelectedText();
  if (w->property(KeyboardMonitor::kSelectedTextProperty).toBool()) return true;
  return w->testAttribute(Qt::WA_InputMethodEnabled);
}

QString plainText(const QWidget* w) {
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) return edit->toPlainText();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return edit->toPlainText();
  return {};
}

constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

KeyboardMonitor::KeyboardMonitor(QObject* parent)
    : KeyboardMonitor(KeyBindingsStore::shared(), NotificationHub::shared(), parent) {}

KeyboardMonitor::KeyboardMonitor(KeyBindingsStore& keys, NotificationHub& hub, QObject* parent)
    : QObject(parent), keys_(keys), hub_(hub) {}

KeyboardMonitor::~KeyboardMonitor() {
  if (targets_ && qApp) qApp->removeEventFilter(this);
}

void KeyboardMonitor::install(const EditorCommandTargets& targets) {
  if (targets_) return;
  targets_.emplace(targets);
  qApp->installEventFilter(this);
}

bool KeyboardMonitor::isEmptyComposer(const QWidget* widget) {
  if (!qobject_cast<const QTextEdit*>(widget) && !qobject_cast<const QPlainTextEdit*>(widget))
    return false;
  if (!plainText(widget).trimmed().isEmpty()) return false;
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->objectName() == kComposerIdentifier || w->accessibleName() == kComposerIdentifier)
      return true;
  return false;
}

bool KeyboardMonitor::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto& key = static_cast<QKeyEvent&>(*event);
      if (key.key() == Qt::Key_K) upPending_ = true;
      const std::optional<KeyChord> chord = KeyEventChord::of(key);
      if (event->type() == QEvent::KeyPress && swallowPress_) {
        const bool same = swallowPress_ == chord;
        swallowPress_.reset();
        if (same) return true;
      }
      if (!keyDown(watched, key)) return false;
      key.accept();
      if (event->type() == QEvent::ShortcutOverride) swallowPress_ = chord;
      return true;
    }
    case QEvent::KeyRelease:
      keyUp(static_cast<QKeyEvent&>(*event));
      return false;
    case QEvent::Wheel:
      return wheel(static_cast<QWheelEvent&>(*event));
    default:
      return false;
  }
}

bool KeyboardMonitor::keyDown(QObject* receiver, QKeyEvent& event) {
  const EditorCommandTargets& t = *targets_;
  if (t.ui.isOnboardingActive()) return false;
  QWidget* window = keyWindowOf(receiver);
  if (hasSheet(window) || isPanel(window)) return false;

  const Qt::KeyboardModifiers mods = event.modifiers();
  if (dictationAvailable_ && event.key() == Qt::Key_K && mods.testFlag(Qt::ControlModifier) &&
      !mods.testFlag(Qt::ShiftModifier)) {
    hub_.post(kDictationNotification,
              event.isAutoRepeat() ? QStringLiteral("hold") : QStringLiteral("down"));
    return true;
  }

  QWidget* focus = window ? window->focusWidget() : QApplication::focusWidget();
  if (isTextObject(focus)) {
    const bool plainSpace = event.key() == Qt::Key_Space && !(mods & kChordModifiers);
    if (!plainSpace || !isEmptyComposer(focus)) return false;
  }

  const std::optional<KeyChord> chord = KeyEventChord::of(event);
  if (!chord) return false;
  const std::optional<EditorCommand> command = ShortcutPresets::command(keys_.preset(), *chord);
  if (!command) return false;
  return EditorCommands::run(*command, t);
}

void KeyboardMonitor::keyUp(const QKeyEvent& event) {
  // X11 reports a held key as release and press pairs marked auto-repeat;
  // only the real release is the end of the hold.
  if (!dictationAvailable_ || event.key() != Qt::Key_K || event.isAutoRepeat() || !upPending_)
    return;
  upPending_ = false;
  hub_.post(kDictationNotification, QStringLiteral("up"));
}

bool KeyboardMonitor::wheel(QWheelEvent& event) {
  EditorUIState& ui = targets_->ui;
  if (!ui.isPointerOverTimeline) return false;
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool precise = !event.pixelDelta().isNull();
  const QPointF delta = precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;

  if (mods.testFlag(Qt::AltModifier)) {
    // The X11 platform turns a vertical wheel with Alt held into a
    // horizontal one; either axis is the same wheel here.
    const qreal dy = delta.y() != 0 ? delta.y() : delta.x();
    if (mods.testFlag(Qt::ShiftModifier)) {
      const qreal scale = ui.trackScale() * (dy > 0 ? kWheelLaneStep : 1 / kWheelLaneStep);
      ui.setTrackScale(
          std::min(std::max(scale, EditorUIState::kMinTrackScale), EditorUIState::kMaxTrackScale));
    } else {
      ui.zoom(dy > 0 ? kWheelZoomStep : 1 / kWheelZoomStep);
    }
  } else {
    const qreal k = precise ? 1 : kLinePoints;
    // scrollBy adds its deltas to the offsets: a wheel turned up (positive)
    // moves the view back towards the start.
    if (mods.testFlag(Qt::ShiftModifier))
      ui.viewport().scrollBy(-(delta.x() + delta.y()) * k, 0, true);
    else
      ui.viewport().scrollBy(-delta.x() * k, -delta.y() * k, true);
  }
  event.accept();
  return true;
}
