#pragma once
// Puts the first-run introduction up over the main screen and takes it down.
//
// Presenting (when "qor.onboarded" is not set, no panel is up and there is a
// screen): a frameless, always-on-top tool window fills the screen's
// available area; the editor window underneath is made transparent and
// deaf to the mouse; an application-wide key filter drives the scenes.
// During the opening the panel lets every click through and takes no focus;
// from the question on it is interactive: it may take focus, and a 30 Hz
// watch lets the mouse reach it only over the centre band (at most 720 px
// wide, from 24 % below its top to 10 % above its bottom).
//
// Keys (Ctrl chords always pass through to the application's shortcuts,
// so Ctrl+Q quits from the panel too; every other key is swallowed):
//   opening    Return, Space, Enter hurry it; Escape finishes
//   question   Return, Enter answer with the highlighted row; Up and Down
//              move the highlight within 0...4; Escape finishes
//   ready      Return, Enter finish once the three lines show; Escape too
//
// finish() writes "qor.onboarded", records "onboarding_completed", fades
// the sounds, takes the keys and the watch away, fades the panel out over
// 0.7 s and then gives the editor back (opaque, mouse on, raised). abandon()
// gives the editor back at once, silences the bed in 0.2 s and writes
// nothing, so the next launch offers the introduction again. A finish while
// the panel is already fading out does nothing more.
//
// Thread contract: main thread only.

#include "UI/Onboarding/CeremonyAudio.h"
#include "UI/Onboarding/CeremonyClock.h"
#include "UI/Onboarding/CeremonyModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CeremonyHost;
class EditorUIState;
class KeyBindingsStore;
class UserDefaults;
class QWidget;

class QorCeremonyController : public QObject {
  Q_OBJECT

 public:
  using Model = CeremonyModel;
  static inline const QString kOnboardedKey = QStringLiteral("qor.onboarded");
  static constexpr double kWatchInterval = 1.0 / 30;
  static constexpr double kFadeOutSeconds = 0.7;

  struct Services {
    UserDefaults& defaults;
    KeyBindingsStore& keys;
    CeremonyAudio& audio;
    CeremonyClock& clock;
    // The analytics event (QorAnalytics::capture, which sends nothing when
    // the user opted out).
    std::function<void(const QString& event)> capture;
    // The area the panel covers, or none when there is no screen to draw on.
    std::function<std::optional<QRect>()> screenArea;
    // The pointer in global coordinates.
    std::function<QPoint()> pointer;
  };

  explicit QorCeremonyController(Services services, QObject* parent = nullptr);
  ~QorCeremonyController() override;
  // The application's controller over the standard services.
  static QorCeremonyController& shared();
  // The standard screen area: the primary screen's available geometry, none
  // on the offscreen and minimal platforms or without a screen.
  static std::optional<QRect> primaryScreenArea();

  void presentIfNeeded(EditorUIState& uiState);
  void abandon();
  // Takes the panel, the keys and the watch away at once and touches
  // nothing else (no window, no setting): for when the application, or the
  // editor state it presented for, is going. Also done when that state is
  // destroyed.
  void release();
  bool isPresenting() const { return panel_ != nullptr; }

  Model& model() { return *model_; }
  QWidget* panel() const { return panel_; }
  CeremonyHost* host() const { return host_; }
  // The panel's current input settings.
  bool isInteractive() const { return interactive_; }
  bool acceptsMouse() const { return acceptsMouse_; }
  bool isClosing() const { return closing_; }
  QWidget* editorWindow() const { return editorWindow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();
  void hideEditor(int attempt);
  void installKeys();
  void removeKeys();
  void startMouseWatch();
  void watchMouse();
  void setAcceptsMouse(bool accepts);
  void becomeInteractive();
  QWidget* findEditorWindow() const;
  void restoreEditor(bool animated);
  bool handleKey(int key);

  Services s_;
  std::unique_ptr<Model> model_;
  QPointer<QWidget> panel_;
  CeremonyHost* host_ = nullptr;
  QPointer<EditorUIState> uiState_;
  const QObject* presentedFor_ = nullptr;  // compared only, never used
  QMetaObject::Connection stateGone_;
  QPointer<QWidget> editorWindow_;
  std::unique_ptr<CeremonyClock::Ticker> mouseWatch_;
  bool keysInstalled_ = false;
  bool interactive_ = false;
  bool acceptsMouse_ = false;
  bool closing_ = false;
};
