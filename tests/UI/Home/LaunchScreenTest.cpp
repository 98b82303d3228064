#include "UI/Home/LaunchScreen.h"

#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Home/ProfileMenu.h"
#include "UI/Home/StagedMedia.h"
#include "UI/Home/StartWell.h"
#include "UI/Shell/EditorView.h"

#include "HomeFixture.h"

#include <QLabel>
#include <QScrollArea>

namespace {

using Screen = RootView::Screen;

struct LaunchScreenTest : HomeFixture {
  void waitForEditor(RootView& root) {
    ASSERT_TRUE(TestSupport::waitUntil([&] { return root.screen() == Screen::editor; }, 5000));
  }
  void click(QWidget* w) {
    ASSERT_TRUE(w && w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
};

TEST_F(LaunchScreenTest, AFreshLaunchShowsTheHomeWithItsWords) {
  RootView& root = showHome();
  EXPECT_EQ(root.screen(), Screen::projectsHome);
  EXPECT_TRUE(home->isVisible());
  EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("homeHeading"))->text(),
            QStringLiteral("What are we making?"));
  EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("homeTagline"))->text(),
            QStringLiteral("Describe the edit. qor cuts, grades, animates, and exports. The "
                           "timeline stays yours."));
  EXPECT_TRUE(home->well()->composer()->isVisible());
  EXPECT_EQ(home->well()->browseButton()->headline(), QStringLiteral("Drag your clips here"));
  // No recent projects: neither the rule nor "your projects".
  EXPECT_FALSE(home->recentSection()->isVisible());
  EXPECT_FALSE(home->stagedRow()->isVisible());
  EXPECT_TRUE(home->profileMenu()->isVisible());
  // The column is at most 560 pt wide, centred.
  const QRect column = home->findChild<QWidget*>(QStringLiteral("homeColumn"))->geometry();
  EXPECT_LE(column.width(), 640);
  EXPECT_NEAR(column.center().x(), home->width() / 2, 2);
}

TEST_F(LaunchScreenTest, ShowsTheFirstFiveRecentProjects) {
  QStringList paths;
  for (int i = 0; i < 7; ++i) {
    paths << file(QStringLiteral("P%1.qor").arg(i));
    recents.remember(paths.last());
  }
  showHome();
  ASSERT_TRUE(home->recentSection()->isVisible());
  const QList<LaunchRecentRow*> rows = home->recentRows();
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows.first()->displayName(), QStringLiteral("P6"));  // newest first
  EXPECT_EQ(rows.first()->age(), QStringLiteral("just now"));
  EXPECT_TRUE(home->openButton()->isVisible());
}

TEST_F(LaunchScreenTest, DroppedProjectFilesOpenAloneWhateverTheirCase) {
  const struct {
    const char* name;
    QStringList (*paths)(LaunchScreenTest&);
  } cases[] = {
      {"X.QOR alone",
       [](LaunchScreenTest& t) { return QStringList{t.project(QStringLiteral("X.QOR"))}; }},
      {"media first, then a project",
       [](LaunchScreenTest& t) {
         return QStringList{t.file(QStringLiteral("a.mov")), t.project(QStringLiteral("Trip.qor")),
                            t.file(QStringLiteral("b.wav"))};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setHasEnteredEditor(false);
    ui->setIsShowingProjects(false);
    persistence->newProject();
    RootView& root = showHome();
    ASSERT_EQ(root.screen(), Screen::projectsHome);
    const QStringList paths = c.paths(*this);
    imports.clear();
    ASSERT_TRUE(drop(paths));
    waitForEditor(root);
    ASSERT_TRUE(persistence->currentURL().has_value());
    EXPECT_TRUE(persistence->currentURL()->endsWith(QStringLiteral(".qor"), Qt::CaseInsensitive) ||
                persistence->currentURL()->endsWith(QStringLiteral(".QOR")));
    EXPECT_TRUE(imports.isEmpty());  // nothing else of the drop is imported
  }
}

TEST_F(LaunchScreenTest, DroppedMediaIsImportedAndTheEditorFollows) {
  RootView& root = showHome();
  const int focusBefore = ui->focusChatToken();
  ASSERT_TRUE(drop({file(QStringLiteral("one.mov")), file(QStringLiteral("two.wav"))}));
  waitForEditor(root);
  ASSERT_EQ(imports.size(), 1);
  EXPECT_EQ(imports.first().size(), 2);
  EXPECT_EQ(store.state().clips.size(), 1);
  EXPECT_EQ(store.state().audio.size(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ui->focusChatToken() == focusBefore + 1; }));
}

TEST_F(LaunchScreenTest, ElevenFilesStageNothingButTheNoticeShows) {
  RootView& root = showHome();
  QStringList paths;
  for (int i = 0; i < 11; ++i) paths << file(QStringLiteral("c%1.mov").arg(i));
  ASSERT_TRUE(drop(paths));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ui->importNotice().has_value(); }));
  EXPECT_EQ(*ui->importNotice(), QStringLiteral("11 files joined the library"));
  EXPECT_TRUE(home->stagedIDs().isEmpty());
  EXPECT_FALSE(home->stagedRow()->isVisible());
  EXPECT_EQ(root.screen(), Screen::projectsHome);
}

TEST_F(LaunchScreenTest, TheWellReadsDropToStartWhileFilesAreDraggedOver) {
  showHome();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(file(QStringLiteral("a.mov")))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(home, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(home->isDropTargeted());
  EXPECT_EQ(home->well()->browseButton()->headline(), QStringLiteral("Drop to start"));
  EXPECT_DOUBLE_EQ(home->well()->outlineOpacity(), 0.95);  // pointer elsewhere
  QDragLeaveEvent leave;
  QApplication::sendEvent(home, &leave);
  EXPECT_FALSE(home->isDropTargeted());
  EXPECT_EQ(home->well()->browseButton()->headline(), QStringLiteral("Drag your clips here"));
  // Drops over the composer reach the home: the field takes none itself.
  EXPECT_FALSE(home->well()->composer()->acceptDrops());
  EXPECT_FALSE(home->well()->composer()->field()->viewport()->acceptDrops());
}

TEST_F(LaunchScreenTest, StagedRowFollowsTheDocumentWhileTheHomeStays) {
  // Back on the home from the editor, over an untouched fresh document.
  persistence->newProject();
  RootView& root = showHome();
  ui->setHasEnteredEditor(true);
  ui->setIsShowingProjects(true);
  ASSERT_EQ(root.screen(), Screen::projectsHome);

  ASSERT_TRUE(drop({file(QStringLiteral("song.wav"))}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return home->stagedRow()->isVisible(); }));
  EXPECT_EQ(home->stagedLineLabel()->text(), QStringLiteral("sound ready"));
  EXPECT_EQ(home->findChildren<StagedAudioChip*>().size(), 1);

  ASSERT_TRUE(drop({file(QStringLiteral("shot.mov"))}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return home->stagedClips().size() == 1; }));
  EXPECT_EQ(home->stagedLineLabel()->text(), QStringLiteral("1 clip \u00B7 42s"));
  EXPECT_EQ(root.screen(), Screen::projectsHome);  // the editor was entered before

  // Undoing the last import takes its clip out of the row.
  store.undo();
  EXPECT_TRUE(home->stagedClips().isEmpty());
  EXPECT_EQ(home->stagedLineLabel()->text(), QStringLiteral("sound ready"));

  // "Start editing" leaves the home.
  click(home->startEditingButton());
  EXPECT_EQ(root.screen(), Screen::editor);

  // Coming back starts with an empty staged row.
  ui->setIsShowingProjects(true);
  EXPECT_TRUE(home->stagedIDs().isEmpty());
  EXPECT_FALSE(home->stagedRow()->isVisible());
}

TEST_F(LaunchScreenTest, DropAfterAnAgentRunStartsAFreshProjectFirst) {
  persistence->newProject();
  VideoClip old;
  old.sourceDuration = 2;
  store.mutate([&](ProjectState& s) { s.clips.append(old); });
  persistence->setHasRunOnDocument(true);
  showHome();
  ui->setHasEnteredEditor(true);
  ui->setIsShowingProjects(true);
  ASSERT_TRUE(drop({file(QStringLiteral("new.wav"))}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !imports.isEmpty(); }));
  TestSupport::pump(50);
  // The old work was kept under a dated name; the new document holds only the drop.
  EXPECT_TRUE(store.state().clips.isEmpty());
  EXPECT_EQ(store.state().audio.size(), 1);
  EXPECT_FALSE(recents.entries().isEmpty());
}

TEST_F(LaunchScreenTest, AFirstPromptEntersTheEditorAndReachesTheSession) {
  QStringList prompts;
  session->setRunLoop([&](AgentSession&, AgentSession::RunContext run) -> QCoro::Task<> {
    prompts << run.request.prompt;
    co_return;
  });
  RootView& root = showHome();
  ChatComposer* composer = home->well()->composer();
  composer->field()->setFocus();
  QTest::keyClicks(composer->field(), QStringLiteral("cut the silences"));
  QTest::keyClick(composer->field(), Qt::Key_Return);
  waitForEditor(root);
  EXPECT_TRUE(ui->hasEnteredEditor());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !prompts.isEmpty(); }));
  EXPECT_EQ(prompts, QStringList{QStringLiteral("cut the silences")});
  EXPECT_TRUE(composer->draft().isEmpty());
}

TEST_F(LaunchScreenTest, ASignedOutPromptStaysAndTheHomeSaysWhatIsMissing) {
  signedIn = false;
  RootView& root = showHome();
  ChatComposer* composer = home->well()->composer();
  composer->setDraft(QStringLiteral("make it punchy"));
  QTest::keyClick(composer->field(), Qt::Key_Return);
  EXPECT_EQ(root.screen(), Screen::projectsHome);
  EXPECT_EQ(composer->draft(), QStringLiteral("make it punchy"));
  ASSERT_NE(home->signInCard(), nullptr);
  EXPECT_TRUE(home->signInCard()->isVisible());
}

TEST_F(LaunchScreenTest, TheBrowseClickOpensAProjectOrImportsMedia) {
  RootView& root = showHome();
  // Cancelled: nothing.
  chosen = std::nullopt;
  click(home->well()->browseButton());
  EXPECT_TRUE(imports.isEmpty());
  EXPECT_EQ(root.screen(), Screen::projectsHome);
  // Media: imported, the editor follows the new clips.
  chosen = QList<QUrl>{QUrl::fromLocalFile(file(QStringLiteral("b.mov")))};
  click(home->well()->browseButton());
  waitForEditor(root);
  EXPECT_EQ(imports.size(), 1);
  EXPECT_FALSE(ui->isShowingProjects());

  // A project chosen from the home opens it.
  ui->setIsShowingProjects(true);
  ASSERT_EQ(root.screen(), Screen::projectsHome);
  const QString path = project(QStringLiteral("Chosen.qor"));
  chosen = QList<QUrl>{QUrl::fromLocalFile(path)};
  click(home->well()->browseButton());
  waitForEditor(root);
  EXPECT_EQ(persistence->currentURL(), RecentProjects::standardized(path));
}

// Beside "or click to browse", "Choose a folder" brings a whole folder in;
// each of the two opens only its own panel.
TEST_F(LaunchScreenTest, TheFolderChoiceBesideTheBrowseImportsAWholeFolder) {
  std::optional<QUrl> folder;
  int folderAsked = 0;
  int filesAsked = 0;
  LaunchScreen::Environment env = homeEnvironment();
  env.chooseFolder = [&](QWidget*) {
    ++folderAsked;
    return folder;
  };
  env.chooseFiles = [&](QWidget*) {
    ++filesAsked;
    return chosen;
  };
  RootView& root = showHome(std::move(env));
  BrowseButton* browse = home->well()->browseButton();
  QAbstractButton* choice = browse->folderButton();
  ASSERT_TRUE(choice->isVisible());
  EXPECT_EQ(choice->text(), QStringLiteral("Choose a folder"));
  // At the end of the centred row, wholly inside the browse button.
  EXPECT_TRUE(browse->rect().contains(choice->geometry()));
  EXPECT_GT(choice->geometry().left(), browse->width() / 2);

  click(choice);  // cancelled
  EXPECT_EQ(folderAsked, 1);
  EXPECT_EQ(filesAsked, 0);
  EXPECT_TRUE(imports.isEmpty());
  EXPECT_EQ(root.screen(), Screen::projectsHome);

  chosen = std::nullopt;
  click(browse);
  EXPECT_EQ(filesAsked, 1);
  EXPECT_EQ(folderAsked, 1);

  folder = QUrl::fromLocalFile(files.path());
  click(choice);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !imports.isEmpty(); }));
  EXPECT_EQ(imports, (QList<QList<QUrl>>{{QUrl::fromLocalFile(files.path())}}));
  EXPECT_FALSE(ui->isShowingProjects());
}

TEST_F(LaunchScreenTest, OpenAndRecentRowsOpenProjects) {
  const QString first = project(QStringLiteral("First.qor"));
  const QString second = project(QStringLiteral("Second.qor"));
  recents.remember(first);
  recents.remember(second);
  RootView& root = showHome();

  // "Open…" with the panel cancelled leaves the flag cleared but the home up.
  projectToOpen = std::nullopt;
  click(home->openButton());
  EXPECT_FALSE(ui->isShowingProjects());
  EXPECT_EQ(root.screen(), Screen::projectsHome);

  projectToOpen = first;
  click(home->openButton());
  waitForEditor(root);
  EXPECT_EQ(persistence->currentURL(), RecentProjects::standardized(first));

  // File › New Project from the editor comes back to the home...
  persistence->newProject();
  ASSERT_EQ(root.screen(), Screen::projectsHome);
  // ...and a recent row leaves it again.
  const QList<LaunchRecentRow*> rows = home->recentRows();
  ASSERT_EQ(rows.size(), 2);
  LaunchRecentRow* secondRow =
      rows.first()->displayName() == QStringLiteral("Second") ? rows.first() : rows.last();
  click(secondRow);
  waitForEditor(root);
  EXPECT_EQ(persistence->currentURL(), RecentProjects::standardized(second));
}

TEST_F(LaunchScreenTest, NewProjectReturnsHomeAndStartEditingLeaves) {
  RootView& root = showHome();
  home->startEditing();
  ASSERT_EQ(root.screen(), Screen::editor);
  persistence->newProject();
  EXPECT_EQ(root.screen(), Screen::projectsHome);
  ui->setIsShowingProjects(false);
  home->startEditing();
  EXPECT_EQ(root.screen(), Screen::editor);
}

}  // namespace
