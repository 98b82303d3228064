// The first-run introduction driven as a person meets it: the opening on a
// hand-driven clock, real key and mouse events, the answer that picks the
// keyboard map, finishing and abandoning, and the root view around it.

#include "UI/Onboarding/QorCeremonyController.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "UI/MainMenus.h"
#include "UI/Onboarding/CeremonyFixture.h"
#include "UI/Onboarding/CeremonyHost.h"

#include "../Shell/ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Phase = CeremonyModel::Phase;
using Value = CeremonyHost::Value;

// The editor window under the introduction: it records the keys it gets.
class EditorWindow : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys << (e->key() | int(e->modifiers())); }
};

struct Ceremony : ::testing::Test {
  QTemporaryDir dir;
  UserDefaults defaults{dir.path() + QStringLiteral("/defaults.conf")};
  KeyBindingsStore keys{defaults};
  ManualClock clock;
  SoundShelf shelf;
  CeremonyAudio audio{shelf.source(), clock};
  QStringList events;
  std::optional<QRect> screen = QRect(0, 0, 1280, 800);
  QPoint pointer{640, 400};
  EditorUIState ui{defaults, ShortcutPreset::qor};
  std::unique_ptr<EditorWindow> editor;
  std::unique_ptr<QorCeremonyController> controller;

  void SetUp() override {
    // The pointer away from every window: an earlier test of the process
    // may have left it where the answers are drawn, and the row under it
    // takes the highlight as the panel appears.
    QCursor::setPos(-1000, -1000);
    editor = std::make_unique<EditorWindow>();
    editor->resize(800, 500);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    controller = std::make_unique<QorCeremonyController>(QorCeremonyController::Services{
        defaults, keys, audio, clock, [this](const QString& e) { events << e; },
        [this] { return screen; }, [this] { return pointer; }});
  }
  void TearDown() override {
    controller.reset();
    editor.reset();
  }

  CeremonyModel& model() { return controller->model(); }
  CeremonyHost& host() { return *controller->host(); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(editor.get(), Qt::Key(k), mods);
  }
  void present() {
    controller->presentIfNeeded(ui);
    ASSERT_TRUE(controller->isPresenting());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
  }
  void toQuestion() {
    present();
    key(Qt::Key_Return);  // hurry
    clock.advance(0.5);
    ASSERT_EQ(model().phase(), Phase::question);
  }
};

TEST_F(Ceremony, OnlyAFirstLaunchWithAScreenGetsIt) {
  defaults.setBool(QorCeremonyController::kOnboardedKey, true);
  controller->presentIfNeeded(ui);
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_FALSE(ui.isOnboardingActive());

  defaults.remove(QorCeremonyController::kOnboardedKey);
  screen.reset();  // nothing to draw on
  controller->presentIfNeeded(ui);
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_FALSE(ui.isOnboardingActive());

  screen = QRect(0, 0, 1280, 800);
  present();
  EXPECT_TRUE(ui.isOnboardingActive());
  EXPECT_EQ(controller->panel()->geometry(), *screen);
  EXPECT_EQ(controller->editorWindow(), editor.get());
  EXPECT_EQ(editor->windowOpacity(), 0);
  EXPECT_TRUE(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(controller->acceptsMouse());  // the opening lets clicks through
  EXPECT_FALSE(controller->isInteractive());
  EXPECT_EQ(shelf.logs.at(QStringLiteral("launch-ceremony"))->volume, 0.5f);

  QWidget* panel = controller->panel();
  controller->presentIfNeeded(ui);  // a second one changes nothing
  EXPECT_EQ(controller->panel(), panel);
}

TEST_F(Ceremony, TheOpeningRunsItsTimelineOrIsHurriedAfterTheWaitUnderWay) {
  present();
  clock.advance(3.3);
  EXPECT_EQ(host().target(Value::headline), 1);
  EXPECT_EQ(host().target(Value::sub), 0);
  clock.advance(8.29 - 3.3);
  EXPECT_EQ(model().phase(), Phase::cinematic);
  clock.advance(0.02);
  EXPECT_EQ(model().phase(), Phase::question);
  EXPECT_EQ(host().target(Value::headline), 0);
  EXPECT_EQ(host().target(Value::sub), 0);
  EXPECT_EQ(host().target(Value::centerDarken), 0.6);
  EXPECT_EQ(host().target(Value::question), 1);
  EXPECT_TRUE(controller->isInteractive());
  EXPECT_TRUE(shelf.logs.at(QStringLiteral("onboarding-ambient"))->playing);
}

TEST_F(Ceremony, ReturnDuringTheLongWaitEndsTheOpeningWhenThatWaitEnds) {
  present();
  clock.advance(6.0);  // inside the 2.2 s wait after the sub line (5.2 to 7.4)
  key(Qt::Key_Return);
  EXPECT_TRUE(host().hurried());
  clock.advance(1.39);
  EXPECT_EQ(model().phase(), Phase::cinematic);
  EXPECT_EQ(host().target(Value::headline), 1);
  clock.advance(0.02);  // 7.4: the fade-out, and the question at once
  EXPECT_EQ(model().phase(), Phase::question);
  EXPECT_EQ(host().target(Value::centerDarken), 0.6);
}

TEST_F(Ceremony, KeysAreSwallowedExceptCtrlChordsAndMoveTheHighlightWithinTheList) {
  present();
  key(Qt::Key_A);
  key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(editor->keys.contains(int(Qt::Key_K) | int(Qt::ControlModifier)));
  EXPECT_FALSE(editor->keys.contains(int(Qt::Key_A)));
  const qsizetype passed = editor->keys.size();

  key(Qt::Key_Space);  // hurries the opening
  clock.advance(0.5);
  ASSERT_EQ(model().phase(), Phase::question);
  struct Step {
    int key;
    int highlighted;
  };
  for (const Step s : {Step{Qt::Key_Up, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2},
                       Step{Qt::Key_Down, 3}, Step{Qt::Key_Down, 4}, Step{Qt::Key_Down, 4},
                       Step{Qt::Key_Space, 4}, Step{Qt::Key_Up, 3}}) {
    key(s.key);
    EXPECT_EQ(model().highlighted(), s.highlighted) << s.key;
  }
  EXPECT_FALSE(model().chosen());
  EXPECT_EQ(editor->keys.size(), passed);  // still only the Ctrl chord
}

TEST_F(Ceremony, EachAnswerSetsItsKeyboardMapOnce) {
  const QList<QPair<int, ShortcutPreset>> table{{0, ShortcutPreset::premiere},
                                                {1, ShortcutPreset::finalCut},
                                                {2, ShortcutPreset::resolve},
                                                {3, ShortcutPreset::qor},
                                                {4, ShortcutPreset::qor}};
  for (const auto& [row, preset] : table) {
    SCOPED_TRACE(row);
    defaults.remove(QorCeremonyController::kOnboardedKey);
    keys.setPreset(ShortcutPreset::capcut);
    controller = std::make_unique<QorCeremonyController>(
        QorCeremonyController::Services{defaults, keys, audio, clock, [](const QString&) {},
                                        [this] { return screen; }, [this] { return pointer; }});
    toQuestion();
    QAbstractButton* button = host().row(row);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(model().chosen(), row);
    EXPECT_EQ(keys.preset(), preset);
    EXPECT_EQ(KeyBindingsStore(defaults).preset(), preset);  // saved
    EXPECT_EQ(host().footerText(), CeremonyHost::editors()[row].confirmation);

    // A second answer, by click or key, is ignored, also before the card.
    QAbstractButton* other = host().row((row + 1) % 5);
    QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
    key(Qt::Key_Return);
    EXPECT_EQ(model().chosen(), row);
    EXPECT_EQ(keys.preset(), preset);
    clock.advance(1.09);
    EXPECT_EQ(model().phase(), Phase::question);
    clock.advance(0.02);
    EXPECT_EQ(model().phase(), Phase::ready);
    EXPECT_EQ(model().readyLines(), 3);
  }
}

TEST_F(Ceremony, HoveringMovesTheHighlightAndTheArrowsGoOnFromThere) {
  toQuestion();
  QAbstractButton* row = host().row(3);
  QTest::mouseMove(row, row->rect().center());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return model().highlighted() == 3; }, 2000));
  key(Qt::Key_Down);
  EXPECT_EQ(model().highlighted(), 4);
}

TEST_F(Ceremony, TheMouseReachesThePanelOnlyOverTheCentreBand) {
  toQuestion();
  // 1280 x 800: the band is 720 wide from x 280, from y 192 down to y 720.
  struct Case {
    QPoint at;
    bool accepts;
  };
  for (const Case c : {Case{{640, 400}, true}, Case{{280, 192}, true}, Case{{279, 400}, false},
                       Case{{1000, 400}, false}, Case{{640, 191}, false}, Case{{640, 719}, true},
                       Case{{640, 720}, false}}) {
    pointer = c.at;
    clock.advance(QorCeremonyController::kWatchInterval);
    EXPECT_EQ(controller->acceptsMouse(), c.accepts) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(Ceremony, FinishingWritesTheFlagOnceAndGivesTheEditorBackAfterTheFade) {
  toQuestion();
  key(Qt::Key_Return);  // answers with the highlighted row 0
  clock.advance(1.2);
  ASSERT_EQ(model().phase(), Phase::ready);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return host().startButton()->isVisible(); }, 3000));
  key(Qt::Key_Return);
  EXPECT_TRUE(defaults.boolValue(QorCeremonyController::kOnboardedKey));
  EXPECT_EQ(events, QStringList{QStringLiteral("onboarding_completed")});
  EXPECT_TRUE(controller->isClosing());
  EXPECT_TRUE(ui.isOnboardingActive());  // until the panel has faded

  // The start button during the fade changes nothing more.
  QTest::mouseClick(host().startButton(), Qt::LeftButton, {},
                    host().startButton()->rect().center());
  EXPECT_EQ(events.size(), 1);

  clock.advance(0.71);
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_FALSE(ui.isOnboardingActive());
  EXPECT_EQ(editor->windowOpacity(), 1);
  EXPECT_FALSE(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(2);
  const auto bed = shelf.logs.at(QStringLiteral("onboarding-ambient"));
  EXPECT_FALSE(bed->playing);
  EXPECT_FALSE(shelf.logs.at(QStringLiteral("launch-ceremony"))->playing);

  key(Qt::Key_A);  // keys reach the editor again
  EXPECT_EQ(editor->keys, QList<int>{int(Qt::Key_A)});
  controller->presentIfNeeded(ui);  // and never again
  EXPECT_FALSE(controller->isPresenting());
}

TEST_F(Ceremony, EscapeFinishesInEveryScene) {
  for (int scene = 0; scene < 3; ++scene) {
    SCOPED_TRACE(scene);
    defaults.remove(QorCeremonyController::kOnboardedKey);
    events.clear();
    controller = std::make_unique<QorCeremonyController>(QorCeremonyController::Services{
        defaults, keys, audio, clock, [this](const QString& e) { events << e; },
        [this] { return screen; }, [this] { return pointer; }});
    present();
    if (scene > 0) {
      key(Qt::Key_Return);
      clock.advance(0.5);
    }
    if (scene > 1) {
      key(Qt::Key_Return);
      clock.advance(1.2);
      ASSERT_EQ(model().phase(), Phase::ready);
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(defaults.boolValue(QorCeremonyController::kOnboardedKey));
    EXPECT_EQ(events.size(), 1);
    clock.advance(1);
    EXPECT_FALSE(controller->isPresenting());
  }
}

TEST_F(Ceremony, AbandoningRestoresTheEditorAtOnceAndWritesNothing) {
  toQuestion();
  clock.advance(2);
  const auto bed = shelf.logs.at(QStringLiteral("onboarding-ambient"));
  ASSERT_TRUE(bed->playing);
  controller->abandon();
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_EQ(editor->windowOpacity(), 1);
  EXPECT_FALSE(editor->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(ui.isOnboardingActive());
  EXPECT_TRUE(shelf.logs.at(QStringLiteral("launch-ceremony"))->playing);  // left alone
  clock.advance(0.21);
  EXPECT_FALSE(bed->playing);
  EXPECT_FALSE(defaults.contains(QorCeremonyController::kOnboardedKey));
  EXPECT_TRUE(events.isEmpty());
  key(Qt::Key_A);
  EXPECT_EQ(editor->keys.size(), 1);
  controller->presentIfNeeded(ui);  // offered again
  EXPECT_TRUE(controller->isPresenting());
}

// Ctrl+Q is the menu bar's Quit wherever the keys go: the editor window
// during the opening, the panel itself from the question on. Quitting
// writes nothing, so the next launch offers the introduction again.
TEST_F(Ceremony, CtrlQQuitsFromEveryScene) {
  ProjectStore store;
  NotificationHub hub;
  RecentProjects recents{defaults};
  ProjectPersistence::Options options;
  options.saveOnQuit = false;
  options.saveOnTermination = false;
  options.defaults = &defaults;
  options.recents = &recents;
  options.hub = &hub;
  options.dataRoot = dir.path() + QStringLiteral("/data");
  ProjectPersistence persistence{store, options};
  auto* bar = new QMenuBar(editor.get());
  int quits = 0;
  MainMenus::Objects objects{store, persistence, ui, keys, recents};
  objects.quit = [&quits] { ++quits; };
  MainMenus menus{*bar, objects};
  bar->show();

  present();
  QTest::keyClick(controller->panel(), Qt::Key_Q, Qt::ControlModifier);
  key(Qt::Key_Q, Qt::ControlModifier);  // the keys of the opening go to the editor
  EXPECT_EQ(quits, 2);

  key(Qt::Key_Return);
  clock.advance(0.5);
  ASSERT_EQ(model().phase(), Phase::question);
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller->panel()));
  QTest::keyClick(controller->panel(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 3);
  EXPECT_EQ(model().phase(), Phase::question);
  EXPECT_FALSE(defaults.contains(QorCeremonyController::kOnboardedKey));
  EXPECT_TRUE(events.isEmpty());
}

// The editor state the introduction was presented for goes (the
// application object ends without a quit): the panel and the keys go at
// once, and nothing is written.
TEST_F(Ceremony, ThePanelGoesWithTheEditorState) {
  auto state = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
  controller->presentIfNeeded(*state);
  ASSERT_TRUE(controller->isPresenting());
  QPointer<QWidget> panel = controller->panel();
  state.reset();
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_TRUE(panel.isNull());
  key(Qt::Key_A);
  EXPECT_EQ(editor->keys, QList<int>{int(Qt::Key_A)});
  EXPECT_FALSE(defaults.contains(QorCeremonyController::kOnboardedKey));
  present();  // offered again to the next one
}

TEST_F(Ceremony, TheBedDiesAwayAfterNinetySecondsOnTheQuestion) {
  toQuestion();
  const auto bed = shelf.logs.at(QStringLiteral("onboarding-ambient"));
  clock.advance(89);
  EXPECT_TRUE(bed->playing);
  EXPECT_FLOAT_EQ(bed->volume, 0.22f);
  clock.advance(1 + 2.6);
  EXPECT_FALSE(bed->playing);
  EXPECT_EQ(model().phase(), Phase::question);
}

// The root view around the real controller: the blank screen while the
// introduction is up, the projects home after it, and no introduction on
// the next launch.
struct FirstLaunch : ShellFixture {
  ManualClock clock;
  SoundShelf shelf;
  CeremonyAudio audio{shelf.source(), clock};
  std::unique_ptr<KeyBindingsStore> keys;
  std::unique_ptr<QorCeremonyController> controller;

  void SetUp() override {
    ShellFixture::SetUp();
    keys = std::make_unique<KeyBindingsStore>(defaults);
    controller = std::make_unique<QorCeremonyController>(QorCeremonyController::Services{
        defaults, *keys, audio, clock, [](const QString&) {},
        [] { return std::optional<QRect>(QRect(0, 0, 1280, 800)); }, [] { return QPoint(); }});
  }
  void TearDown() override {
    controller.reset();
    ShellFixture::TearDown();
  }
  RootView::Environment launch() {
    RootView::Environment env = environment();
    env.firstRun = {[this](EditorUIState& s) { controller->presentIfNeeded(s); },
                    [this] { controller->abandon(); },
                    [this] { return controller->isPresenting(); }};
    return env;
  }
};

TEST_F(FirstLaunch, ShowsTheIntroductionOnceThenTheProjectsHomeAndNeverAgain) {
  RootView& root = show(launch());
  ASSERT_TRUE(controller->isPresenting());
  EXPECT_EQ(root.screen(), RootView::Screen::blank);
  EXPECT_EQ(root.window()->windowOpacity(), 0);
  QTest::keyClick(&root, Qt::Key_Escape);
  clock.advance(1);
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_EQ(root.screen(), RootView::Screen::projectsHome);
  EXPECT_EQ(root.window()->windowOpacity(), 1);

  view.reset();
  RootView& again = show(launch());
  EXPECT_FALSE(controller->isPresenting());
  EXPECT_EQ(again.screen(), RootView::Screen::projectsHome);
}

// Pictures of the three scenes, saved in <build>/tests/screenshots/
// (ceremony-opening.png, ceremony-question.png, ceremony-ready.png). Under
// Xvfb (scripts/screenshot-ceremony.sh) they are grabs of the X screen; on
// the offscreen platform, of what Qt drew.
TEST_F(Ceremony, Screenshots) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    screen = QorCeremonyController::primaryScreenArea();
  ASSERT_TRUE(screen);
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
  QDir().mkpath(folder);
  const auto shot = [&](const QString& name) {
    QApplication::processEvents();
    QWidget* panel = controller->panel();
    QPixmap picture =
        panel->screen()->grabWindow(0, panel->x(), panel->y(), panel->width(), panel->height());
    if (picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
      picture = panel->grab();
    EXPECT_TRUE(picture.save(folder + "/" + name));
  };
  present();
  clock.advance(4.9);
  QTest::qWait(1700);  // the eased values settle
  shot(QStringLiteral("ceremony-opening.png"));
  clock.advance(4);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  QTest::qWait(900);
  shot(QStringLiteral("ceremony-question.png"));
  key(Qt::Key_Return);
  clock.advance(1.2);
  QTest::qWait(1500);
  shot(QStringLiteral("ceremony-ready.png"));
}

}  // namespace
