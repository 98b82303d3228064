#include "UI/Onboarding/QorCeremonyController.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"
#include "UI/Onboarding/CeremonyHost.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kHideAttempts = 10;
constexpr double kHideRetry = 0.2;
constexpr int kBandWidth = 720;

// Windows of this application that are not panels: ordinary top-level
// windows, in the application's order.
bool isEditorCandidate(const QWidget* w, const QWidget* panel) {
  return w != panel && w->isWindow() && w->windowType() == Qt::Window && w->isVisible();
}

}  // namespace

QorCeremonyController::QorCeremonyController(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)), model_(std::make_unique<Model>()) {}

QorCeremonyController::~QorCeremonyController() {
  // A widget outlives nothing of the application's: after it is gone the
  // panel is already released (see shared()), and is never deleted here.
  if (QCoreApplication::instance()) release();
}

QorCeremonyController& QorCeremonyController::shared() {
  static QorCeremonyController controller(
      {UserDefaults::standard(), KeyBindingsStore::shared(), CeremonyAudio::shared(),
       CeremonyClock::real(), [](const QString& event) { QorAnalytics::capture(event); },
       &QorCeremonyController::primaryScreenArea, [] { return QCursor::pos(); }});
  static const bool leavesWithTheApplication = [] {
    // Quitting during the introduction writes nothing (it is offered again
    // next time); the panel goes while the application still exists: at
    // quit, and when the application object goes without a quit (a
    // termination, the end of a test binary), before its widgets do.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &controller,
                     [] { QorCeremonyController::shared().release(); });
    qAddPostRoutine([] { QorCeremonyController::shared().release(); });
    return true;
  }();
  Q_UNUSED(leavesWithTheApplication);
  return controller;
}

std::optional<QRect> QorCeremonyController::primaryScreenArea() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return std::nullopt;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return screen->availableGeometry();
}

void QorCeremonyController::presentIfNeeded(EditorUIState& uiState) {
  if (s_.defaults.boolValue(kOnboardedKey, false)) return;
  if (panel_) return;
  const std::optional<QRect> area = s_.screenArea ? s_.screenArea() : std::nullopt;
  if (!area || area->isEmpty()) return;

  uiState_ = &uiState;
  presentedFor_ = &uiState;
  // The editor the introduction covers goes with its state: the panel,
  // the keys and the watch go with it.
  disconnect(stateGone_);
  stateGone_ = connect(&uiState, &QObject::destroyed, this, [this](QObject* gone) {
    if (gone == presentedFor_) release();
  });
  uiState.setIsOnboardingActive(true);
  model_ = std::make_unique<Model>();
  model_->finish = [guard = QPointer<QorCeremonyController>(this)] {
    if (guard) guard->finish();
  };
  closing_ = false;
  interactive_ = false;

  // A frameless tool window over everything that neither takes focus nor
  // the mouse until the question.
  auto* panel =
      new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  panel->setObjectName(QStringLiteral("ceremonyPanel"));
  panel->setAttribute(Qt::WA_TranslucentBackground);
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  panel->setGeometry(*area);
  acceptsMouse_ = false;

  auto onInteractive = [guard = QPointer<QorCeremonyController>(this)] {
    if (guard && guard->panel_) guard->becomeInteractive();
  };
  host_ = new CeremonyHost(*model_, onInteractive, {s_.keys, s_.audio, s_.clock}, panel);
  auto* fill = new QVBoxLayout(panel);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(host_);
  panel_ = panel;
  panel->show();
  panel->raise();

  hideEditor(0);
  installKeys();
}

void QorCeremonyController::becomeInteractive() {
  interactive_ = true;
  if (QWindow* window = panel_->windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  setAcceptsMouse(true);
  startMouseWatch();
  panel_->raise();
  panel_->activateWindow();
}

void QorCeremonyController::setAcceptsMouse(bool accepts) {
  if (!panel_ || accepts == acceptsMouse_) return;
  acceptsMouse_ = accepts;
  panel_->setAttribute(Qt::WA_TransparentForMouseEvents, !accepts);
  if (QWindow* window = panel_->windowHandle())
    window->setFlag(Qt::WindowTransparentForInput, !accepts);
}

QWidget* QorCeremonyController::findEditorWindow() const {
  if (editorWindow_) return editorWindow_;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isEditorCandidate(w, panel_)) return w;
  return nullptr;
}

void QorCeremonyController::hideEditor(int attempt) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!isEditorCandidate(w, panel_)) continue;
    editorWindow_ = w;
    w->setWindowOpacity(0);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return;
  }
  // The window may not be up yet: look again for about two seconds.
  if (attempt >= kHideAttempts || !panel_) return;
  s_.clock.after(kHideRetry, this, [this, attempt] {
    if (panel_) hideEditor(attempt + 1);
  });
}

void QorCeremonyController::restoreEditor(bool animated) {
  QWidget* editor = findEditorWindow();
  if (!editor) return;
  editor->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  if (animated) {
    auto* fade = new QPropertyAnimation(editor, "windowOpacity", editor);
    fade->setStartValue(editor->windowOpacity());
    fade->setEndValue(1.0);
    fade->setDuration(250);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The value is set at once too: without a compositor there is no fade
    // to see, and the end must not depend on the animation running.
  }
  editor->setWindowOpacity(1.0);
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
    editor->raise();
    editor->activateWindow();
  } else {
    editor->raise();
  }
}

void QorCeremonyController::installKeys() {
  if (keysInstalled_) return;
  qApp->installEventFilter(this);
  keysInstalled_ = true;
}

void QorCeremonyController::removeKeys() {
  if (!keysInstalled_) return;
  if (qApp) qApp->removeEventFilter(this);
  keysInstalled_ = false;
}

void QorCeremonyController::startMouseWatch() {
  if (mouseWatch_) mouseWatch_->stop();
  mouseWatch_ = s_.clock.every(kWatchInterval, [guard = QPointer<QorCeremonyController>(this)] {
    if (guard) guard->watchMouse();
  });
}

void QorCeremonyController::watchMouse() {
  if (!panel_ || !interactive_) return;
  const QRect frame = panel_->geometry();
  const double w = std::min(frame.width(), kBandWidth);
  const double left = frame.center().x() + 0.5 - w / 2;
  const double top = frame.top() + 0.24 * frame.height();
  const double bottom = frame.top() + frame.height() - 0.10 * frame.height();
  const QPoint at = s_.pointer ? s_.pointer() : QCursor::pos();
  const bool inside = at.x() >= left && at.x() < left + w && at.y() >= top && at.y() < bottom;
  setAcceptsMouse(inside);
}

bool QorCeremonyController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Ctrl chords reach the menus (Ctrl+Q quits during any scene).
  if (key->modifiers() & Qt::ControlModifier) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claimed, so no single-key shortcut of the editor fires underneath.
    event->accept();
    return true;
  }
  handleKey(key->key());
  return true;
}

bool QorCeremonyController::handleKey(int key) {
  Model& m = *model_;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  switch (m.phase()) {
    case Model::Phase::cinematic:
      if (enter || key == Qt::Key_Space) {
        m.advance();
      } else if (key == Qt::Key_Escape) {
        m.finish();
      }
      break;
    case Model::Phase::question:
      if (enter) {
        m.choose(m.highlighted());
      } else if (key == Qt::Key_Escape) {
        finish();
      } else if (key == Qt::Key_Down) {
        m.setHighlighted(std::min(m.highlighted() + 1, Model::kLastRow));
      } else if (key == Qt::Key_Up) {
        m.setHighlighted(std::max(m.highlighted() - 1, 0));
      }
      break;
    case Model::Phase::ready:
      if ((enter && m.readyLines() >= 3) || key == Qt::Key_Escape) finish();
      break;
  }
  return true;
}

void QorCeremonyController::finish() {
  if (closing_) return;
  s_.defaults.setBool(kOnboardedKey, true);
  if (s_.capture) s_.capture(QStringLiteral("onboarding_completed"));
  s_.audio.fadeOut(0.8);
  s_.audio.silenceAmbient(0.9);
  removeKeys();
  if (mouseWatch_) mouseWatch_->stop();
  mouseWatch_.reset();
  if (!panel_) return;

  closing_ = true;
  auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
  fade->setStartValue(panel_->windowOpacity());
  fade->setEndValue(0.0);
  fade->setDuration(qRound(kFadeOutSeconds * 1000));
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // The end of the fade: the panel goes and the editor comes back.
  s_.clock.after(kFadeOutSeconds, this, [this] {
    delete panel_.data();
    host_ = nullptr;
    closing_ = false;
    interactive_ = false;
    acceptsMouse_ = false;
    if (uiState_) uiState_->setIsOnboardingActive(false);
    restoreEditor(true);
  });
}

void QorCeremonyController::abandon() {
  delete panel_.data();
  host_ = nullptr;
  closing_ = false;
  interactive_ = false;
  acceptsMouse_ = false;
  restoreEditor(false);
  if (uiState_) uiState_->setIsOnboardingActive(false);
  s_.audio.silenceAmbient(0.2);
  removeKeys();
  if (mouseWatch_) mouseWatch_->stop();
  mouseWatch_.reset();
}

void QorCeremonyController::release() {
  removeKeys();
  if (mouseWatch_) mouseWatch_->stop();
  mouseWatch_.reset();
  disconnect(stateGone_);
  presentedFor_ = nullptr;
  delete panel_.data();
  host_ = nullptr;
  closing_ = false;
  interactive_ = false;
  acceptsMouse_ = false;
  editorWindow_ = nullptr;
}
