// The three ways of choosing files to import (the header's Import, File ›
// Import… and the home's "click to browse") each show the real import's
// report in the window's notice, as a drop does: a movie none of whose
// pictures decode is named there, not dropped without a word.

#include "UI/Common/ImportNotice.h"
#include "UI/Common/LabeledButton.h"
#include "UI/Home/StartWell.h"
#include "UI/MainMenus.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/EditorView.h"

#include "../Home/HomeFixture.h"
#include "support/MediaFiles.h"

#include "Engine/Shortcuts/KeyBindingsStore.h"

#include <QMenuBar>

namespace {

enum class Way { headerImport, fileMenuImport, homeBrowse };

struct ImportReportTest : HomeFixture {
  static void SetUpTestSuite() {
    movies_ = new QTemporaryDir;
    dead_ = movies_->filePath(QStringLiteral("dead.mp4"));
    ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                        "testsrc=size=64x48:rate=25:duration=2", "-c:v", "libx264",
                                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", dead_}));
    ASSERT_TRUE(TestSupport::zeroPictures(dead_, -1));
    // HLG pictures, and a movie with two sound tracks.
    sunset_ = movies_->filePath(QStringLiteral("sunset.mp4"));
    ASSERT_TRUE(MediaFiles::hdrMovie(sunset_, "arib-std-b67", "64x48"));
    interview_ = movies_->filePath(QStringLiteral("interview.mov"));
    ASSERT_TRUE(MediaFiles::twoSoundTrackMovie(interview_, "64x48"));
  }
  static void TearDownTestSuite() { delete movies_; }

  // Chooses the movies through `way` (by default the dead one), with the
  // real import behind it.
  void chooseThrough(Way way, QList<QUrl> chosen = {}) {
    if (chosen.isEmpty()) chosen = {QUrl::fromLocalFile(dead_)};
    if (way == Way::homeBrowse) {
      ui->setHasEnteredEditor(false);
      LaunchScreen::Environment env = homeEnvironment();
      env.importFiles = nullptr;  // the real import
      env.chooseFiles = [chosen](QWidget*) { return std::optional<QList<QUrl>>(chosen); };
      ASSERT_EQ(showHome(std::move(env)).screen(), RootView::Screen::projectsHome);
      BrowseButton* browse = home->well()->browseButton();
      ASSERT_TRUE(browse->isVisible());
      QTest::mouseClick(browse, Qt::LeftButton, {}, browse->rect().center());
      return;
    }
    RootView::Environment env = environment();
    env.chooseMediaFiles = [chosen](QWidget*) { return std::optional<QList<QUrl>>(chosen); };
    RootView& root = show(std::move(env));
    ui->setHasEnteredEditor(true);
    ASSERT_EQ(root.screen(), RootView::Screen::editor);
    if (way == Way::headerImport) {
      QWidget* button = root.editor()->canvas()->importButton();
      ASSERT_TRUE(button->isVisible());
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      return;
    }
    KeyBindingsStore keyBindings{defaults};
    QMenuBar bar;
    MainMenus menus{
        bar,
        {store, *persistence, *ui, keyBindings, recents, [] { return 0.0; }, nullptr,
         [&root] { root.presentImporter(); }, [&root] { root.presentFolderImporter(); }}};
    ASSERT_TRUE(menus.importMedia()->isEnabled());
    menus.importMedia()->trigger();
  }

  static QTemporaryDir* movies_;
  static QString dead_;
  static QString sunset_;
  static QString interview_;
};
QTemporaryDir* ImportReportTest::movies_ = nullptr;
QString ImportReportTest::dead_;
QString ImportReportTest::sunset_;
QString ImportReportTest::interview_;

TEST_F(ImportReportTest, EveryImporterNamesTheMovieItRefused) {
  const QString said = QStringLiteral(
      "qor couldn't read that file. It may be damaged, or in a format qor can't open on Linux. "
      "\"dead.mp4\" has no picture that could be decoded.");
  const struct {
    const char* name;
    Way way;
  } cases[] = {
      {"the header's Import", Way::headerImport},
      {"File › Import…", Way::fileMenuImport},
      {"the home's click to browse", Way::homeBrowse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setImportNotice(std::nullopt);
    chooseThrough(c.way);
    if (TestSupport::waitUntil([&] { return view->notice() && view->notice()->isVisible(); }))
      EXPECT_EQ(view->notice()->text(), said);
    else
      ADD_FAILURE() << "no notice";
    EXPECT_TRUE(store.state().library.isEmpty());
    view.reset();
    home = nullptr;
  }
}

// The notice says which imported movie is HDR and which holds a second
// sound track, of real files.
TEST_F(ImportReportTest, TheNoticeSaysHdrAndOtherSoundTracks) {
  ui->setImportNotice(std::nullopt);
  chooseThrough(Way::headerImport, {QUrl::fromLocalFile(interview_), QUrl::fromLocalFile(sunset_)});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return view->notice() && view->notice()->isVisible(); }))
      << "no notice";
  EXPECT_EQ(view->notice()->text(),
            QStringLiteral("sunset.mp4 is HDR footage: qor shows and exports it in SDR. "
                           "interview.mov has 2 sound tracks; qor uses the first."));
  EXPECT_EQ(store.state().library.size(), 2);
}

}  // namespace
