#include "UI/Shell/RootView.h"

#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Shell/EditorView.h"

#include "ShellFixture.h"

#include "Engine/Project/ProjectFile.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/MainMenus.h"

#include <QDir>
#include <QMenuBar>

namespace {

using Screen = RootView::Screen;

struct RootViewTest : ShellFixture {
  // A first-run controller that puts an introduction up; whether its panel
  // exists is up to the test.
  bool panelExists = false;
  int abandoned = 0;
  int presented = 0;

  RootView::Environment withIntroduction() {
    RootView::Environment env = environment();
    env.watchdogMs = 200;
    env.firstRun.presentIfNeeded = [this](EditorUIState& state) {
      if (defaults.boolValue(RootView::kOnboardedKey)) return;
      ++presented;
      state.setIsOnboardingActive(true);
    };
    env.firstRun.abandon = [this] {
      ++abandoned;
      ui->setIsOnboardingActive(false);
    };
    env.firstRun.hasPanel = [this] { return panelExists; };
    return env;
  }
};

TEST_F(RootViewTest, ScreenRuleTakesItsInputsInOrder) {
  defaults.setBool(RootView::kOnboardedKey, true);
  const struct {
    const char* name;
    bool showingProjects;
    bool entries;
    bool entered;
    Screen expected;
  } cases[] = {
      {"projects flag wins over a chat", true, true, true, Screen::projectsHome},
      {"a chat shows the editor even before entering", false, true, false, Screen::editor},
      {"entered with an empty chat", false, false, true, Screen::editor},
      {"nothing yet: the projects home", false, false, false, Screen::projectsHome},
  };
  RootView& root = show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setEntries(c.entries ? QList<AgentChatEntry>{AgentChatEntry::assistant("hi")}
                                  : QList<AgentChatEntry>{});
    ui->setHasEnteredEditor(c.entered);
    ui->setIsShowingProjects(c.showingProjects);
    EXPECT_EQ(root.screen(), c.expected);
    QWidget* shown = c.expected == Screen::editor ? static_cast<QWidget*>(root.editor())
                                                  : root.projectsHomeSlot();
    EXPECT_TRUE(shown->isVisible());
  }
}

TEST_F(RootViewTest, OnboardedLaunchNeverWaitsForTheIntroduction) {
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView root(withIntroduction());
  EXPECT_FALSE(root.awaitingCeremony());  // already at initialisation
  root.show();
  TestSupport::pump(300);  // past the watchdog
  EXPECT_EQ(presented, 0);
  EXPECT_EQ(abandoned, 0);
  EXPECT_EQ(root.screen(), Screen::projectsHome);
}

TEST_F(RootViewTest, FirstLaunchShowsOnlyTheBackgroundUntilTheIntroductionEnds) {
  panelExists = true;
  RootView& root = show(withIntroduction());
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(root.awaitingCeremony());
  EXPECT_EQ(root.screen(), Screen::blank);
  TestSupport::pump(300);  // the watchdog sees the panel
  EXPECT_EQ(abandoned, 0);
  EXPECT_TRUE(root.awaitingCeremony());

  ui->setIsOnboardingActive(false);  // the introduction finished
  EXPECT_FALSE(root.awaitingCeremony());
  EXPECT_EQ(root.screen(), Screen::projectsHome);
}

TEST_F(RootViewTest, WatchdogAbandonsAnIntroductionWithoutAPanel) {
  RootView& root = show(withIntroduction());
  EXPECT_EQ(root.screen(), Screen::blank);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !root.awaitingCeremony(); }, 2000));
  EXPECT_EQ(abandoned, 1);
  EXPECT_EQ(root.screen(), Screen::projectsHome);
  // Waiting never comes back.
  ui->setIsOnboardingActive(true);
  EXPECT_FALSE(root.awaitingCeremony());
}

TEST_F(RootViewTest, UpdatePillHidesWhileWaitingButTheNoticeShows) {
  panelExists = true;
  RootView& root = show(withIntroduction());
  root.updatePillSlot()->setContent(new QWidget);
  ui->setImportNotice(QStringLiteral("3 files imported"));
  EXPECT_FALSE(root.updatePillSlot()->isVisible());
  ASSERT_NE(root.notice(), nullptr);
  EXPECT_TRUE(root.notice()->isVisible());
  ui->setIsOnboardingActive(false);
  EXPECT_TRUE(root.updatePillSlot()->isVisible());
}

TEST_F(RootViewTest, ConversationRestoreRaisesTheProjectsHomeOnlyWithEntries) {
  defaults.setBool(RootView::kOnboardedKey, true);
  // No saved conversation: the flag is left alone.
  RootView& first = show();
  EXPECT_FALSE(ui->isShowingProjects());
  EXPECT_EQ(first.screen(), Screen::projectsHome);
  view.reset();

  session->setEntries({userTurn("cut the intro"), AgentChatEntry::assistant("Done.")});
  session->persistConversation();
  ConversationStore::flush();
  session->setEntries({});
  RootView& second = show();
  EXPECT_EQ(session->entries().size(), 2);
  EXPECT_TRUE(ui->isShowingProjects());  // restoring is not a new turn
  EXPECT_EQ(second.screen(), Screen::projectsHome);
}

TEST_F(RootViewTest, TheEditorIsEnteredByTurnsRunsFirstClipsAndConsent) {
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView& root = show();
  auto backHome = [&] {
    ui->setHasEnteredEditor(false);
    ui->setIsShowingProjects(true);
    ASSERT_EQ(root.screen(), Screen::projectsHome);
  };

  backHome();
  session->setEntries({userTurn("hello")});
  EXPECT_TRUE(ui->hasEnteredEditor());
  EXPECT_FALSE(ui->isShowingProjects());
  // A document switch that empties the chat is a change of the count too.
  backHome();
  session->setEntries({});
  EXPECT_EQ(root.screen(), Screen::editor);

  backHome();
  session->submit(QStringLiteral("work"));
  ASSERT_TRUE(session->isRunning());
  EXPECT_EQ(root.screen(), Screen::editor);
  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  EXPECT_EQ(root.screen(), Screen::editor);  // the run's end does not leave

  session->setEntries({});
  ui->setHasEnteredEditor(false);
  ui->setIsShowingProjects(false);
  addVideoClip();
  EXPECT_TRUE(ui->hasEnteredEditor());
  // Already entered: a later clip leaves the projects flag alone.
  ui->setIsShowingProjects(true);
  addVideoClip(5);
  EXPECT_TRUE(ui->isShowingProjects());
  // Removing clips never leaves the editor.
  ui->setIsShowingProjects(false);
  store.mutate([](ProjectState& s) { s.clips = {}; });
  EXPECT_EQ(root.screen(), Screen::editor);

  backHome();
  ui->setIsChatCollapsed(true);
  root.voiceConsentPresenting(true);
  EXPECT_EQ(root.screen(), Screen::editor);
  EXPECT_FALSE(ui->isChatCollapsed());
}

TEST_F(RootViewTest, ProjectNotificationsSetTheEnteredFlag) {
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView& root = show();
  ui->setIsShowingProjects(true);
  hub.post(ProjectPersistence::kProjectOpened);
  EXPECT_TRUE(ui->hasEnteredEditor());
  EXPECT_FALSE(ui->isShowingProjects());
  EXPECT_EQ(root.screen(), Screen::editor);

  hub.post(ProjectPersistence::kProjectReset);  // an empty timeline
  EXPECT_FALSE(ui->hasEnteredEditor());
  addVideoClip();
  ui->setHasEnteredEditor(false);
  hub.post(ProjectPersistence::kProjectReset);
  EXPECT_TRUE(ui->hasEnteredEditor());
}

TEST_F(RootViewTest, CardsWidenTheChatOnlyWhileItIsShownAndNarrow) {
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView& root = show();
  ui->setHasEnteredEditor(true);
  ASSERT_EQ(root.screen(), Screen::editor);
  const struct {
    const char* name;
    const char* notification;
    bool collapsed;
    bool expanded;
    qreal from;
    qreal expected;
  } cases[] = {
      {"search card widens", "qor.referenceSearch", false, false, 320, 440},
      {"caption card widens", "qor.captionAudition", false, false, 300, 440},
      {"collapsed chat: nothing", "qor.referenceSearch", true, false, 320, 320},
      {"expanded preview: nothing", "qor.captionAudition", false, true, 320, 320},
      {"wide enough: nothing", "qor.referenceSearch", false, false, 500, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setIsChatCollapsed(c.collapsed);
    ui->setIsPreviewExpanded(c.expanded);
    ui->setChatWidth(c.from);
    hub.post(QString::fromLatin1(c.notification));
    if (c.expected != c.from)  // the ease runs its course, late on a busy machine
      TestSupport::waitUntil([&] { return ui->chatWidth() == c.expected; }, 5000);
    else  // longer than the ease: a widening started by mistake shows
      TestSupport::pump(700);
    EXPECT_EQ(ui->chatWidth(), c.expected);
  }
}

TEST_F(RootViewTest, OnlyASelectedClipShowsTheInspector) {
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView& root = show();
  ui->setHasEnteredEditor(true);
  const QUuid clip = addVideoClip();
  Marker marker;
  store.mutate([&](ProjectState& s) { s.markers.append(marker); });
  EditorView& editor = *root.editor();

  ui->setSelectedIDs({marker.id, QUuid::createUuid()});
  EXPECT_FALSE(editor.isInspectorShown());
  ui->setSelectedIDs({marker.id, clip});
  EXPECT_TRUE(editor.isInspectorShown());
  EXPECT_TRUE(editor.inspectorSlot()->isVisible());
  EXPECT_EQ(editor.inspectorSlot()->geometry().right(), editor.width() - 1);
  ui->setIsInspectorDismissed(true);
  EXPECT_FALSE(editor.inspectorSlot()->isVisible());
  ui->setIsInspectorDismissed(false);
  ui->setIsPreviewExpanded(true);
  EXPECT_FALSE(editor.isInspectorShown());
}

// A project that cannot be opened is named in the window's notice, on the
// home and in the editor alike; what was open stays, and so does the file.
TEST_F(RootViewTest, AProjectThatCannotBeOpenedIsNamedInTheNotice) {
  defaults.setBool(RootView::kOnboardedKey, true);
  const QString noise = root.path() + QStringLiteral("/Holiday cut.qor");
  QByteArray random(2048, Qt::Uninitialized);
  for (qsizetype i = 0; i < random.size(); ++i) random[i] = char((i * 131 + 7) % 256);
  {
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(random);
  }
  RootView& view = show();
  ASSERT_EQ(view.screen(), Screen::projectsHome);
  store.mutate([](ProjectState& s) { s.name = QStringLiteral("Kept"); });
  ui->setIsShowingProjects(true);

  for (const Screen where : {Screen::projectsHome, Screen::editor}) {
    SCOPED_TRACE(where == Screen::editor ? "editor" : "home");
    if (where == Screen::editor) ui->setHasEnteredEditor(true);
    ui->setImportNotice(std::nullopt);
    persistence->open(noise);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return view.notice() && view.notice()->isVisible(); }));
    EXPECT_TRUE(view.notice()->text().startsWith(
        QString::fromUtf8("Couldn't open project: Holiday cut.qor \u2014 The file isn't a project "
                          "file")))
        << view.notice()->text().toStdString();
    EXPECT_EQ(view.screen(), where);
    EXPECT_EQ(store.state().name, QStringLiteral("Kept"));
  }
  QFile f(noise);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), random);
}

// File › Import Folder… imports the chosen folder whole and says what came
// of it, as a dropped folder does; cancelling does nothing.
TEST_F(RootViewTest, ImportFolderImportsTheChosenFolderAndSaysHowItWent) {
  defaults.setBool(RootView::kOnboardedKey, true);
  const QString folder = root.path() + QStringLiteral("/empty shoot");
  ASSERT_TRUE(QDir().mkpath(folder));
  std::optional<QUrl> chosen;
  int asked = 0;
  QList<QList<QUrl>> imported;
  RootView::Environment env = environment();
  env.chooseMediaFolder = [&](QWidget*) {
    ++asked;
    return chosen;
  };
  env.dropServices.importFiles = [&](QList<QUrl> urls) -> QCoro::Task<MediaScan::Report> {
    imported.append(urls);
    MediaScan::Report report;
    report.folders = 1;
    co_return report;
  };
  RootView& view = show(std::move(env));
  ui->setHasEnteredEditor(true);
  KeyBindingsStore keyBindings{defaults};
  QMenuBar bar;
  MainMenus menus{bar,
                  {store, *persistence, *ui, keyBindings, recents, [] { return 0.0; }, nullptr,
                   [&view] { view.presentImporter(); }, [&view] { view.presentFolderImporter(); }}};

  menus.importFolder()->trigger();  // cancelled
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(imported.isEmpty());
  EXPECT_FALSE(ui->importNotice());

  chosen = QUrl::fromLocalFile(folder);
  menus.importFolder()->trigger();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return view.notice() && view.notice()->isVisible(); }));
  EXPECT_EQ(imported, (QList<QList<QUrl>>{{QUrl::fromLocalFile(folder)}}));
  EXPECT_EQ(view.notice()->text(), QStringLiteral("That folder is empty."));
}

}  // namespace
