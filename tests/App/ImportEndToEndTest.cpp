// Media import through the real application: a folder named on the command
// line, then a file dropped on the editor. The clips land on V1 with their
// sound linked on A1, the still stays in the library, and the window is
// photographed (import-end-to-end.png in <build>/tests/screenshots/; under
// Xvfb through scripts/screenshot.sh, else what Qt drew offscreen).

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow.h"
#include "UI/Shell/RootView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool clip(const QString& path, const QString& size, double seconds, bool turned = false) {
  const QString made = turned ? path + ".flat.mp4" : path;
  if (!TestSupport::runFfmpeg(
          {"-f", "lavfi", "-i",
           QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds), "-f",
           "lavfi", "-i", QStringLiteral("sine=frequency=330:duration=%1").arg(seconds),
           "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", made}))
    return false;
  return !turned ||
         TestSupport::runFfmpeg({"-i", made, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
}

TEST(ImportEndToEnd, CommandLineFolderThenADropLandOnTheTimeline) {
  QTemporaryDir media;
  const QString shoot = media.filePath("shoot");
  QDir().mkpath(shoot);
  ASSERT_TRUE(clip(shoot + "/a-talk.mp4", "640x360", 4));
  ASSERT_TRUE(clip(shoot + "/b-phone.mp4", "640x360", 3, true));
  QFile::remove(shoot + "/b-phone.mp4.flat.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=size=320x180", "-frames:v", "1", shoot + "/c-still.png"}));
  ASSERT_TRUE(clip(media.filePath("d-more.mp4"), "640x360", 2));

  // A fresh launch: no document an earlier test of the process left to
  // restore (its clips would stand in for the imported ones).
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  QFile::remove(AppPaths::dataFile(QStringLiteral("autosave.qor")));
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.uiState()->setHasEnteredEditor(true);
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->screen(), RootView::Screen::editor);

  // Named on the command line (a folder: walked, sorted, imported).
  app.open(QStringLiteral("shoot"), media.path());
  // The two movies with their sound, then the still for its default length.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().state().clips.size() == 3; }));
  const ProjectState& s = app.store().state();
  ASSERT_EQ(s.library.size(), 3);
  EXPECT_TRUE(s.library.at(2).isImage);
  EXPECT_EQ(s.clips.at(2).name, "c-still");
  EXPECT_NEAR(s.clips.at(2).timelineStart, 7, 0.1);
  EXPECT_DOUBLE_EQ(s.clips.at(2).sourceDuration, MediaImport::kDefaultStillSeconds);
  ASSERT_EQ(s.audio.size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.clips.at(i).track, 0);
    EXPECT_TRUE(s.clips.at(i).isMuted);
    EXPECT_EQ(s.clips.at(i).linkID, s.audio.at(i).linkID);
    EXPECT_EQ(s.audio.at(i).timelineStart, s.clips.at(i).timelineStart);
  }
  EXPECT_EQ(s.clips.at(0).name, "a-talk");
  EXPECT_NEAR(s.clips.at(1).timelineStart, 4, 0.1);
  EXPECT_EQ(s.library.at(1).width, 360);  // the phone clip, upright
  EXPECT_EQ(s.library.at(1).height, 640);
  EXPECT_EQ(s.ratio, CanvasRatio::wide);  // the first movie decides

  // Dropped on the editor.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(media.filePath("d-more.mp4"))});
  const QPoint centre = root->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(root, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(root, &drop);
  ASSERT_TRUE(drop.isAccepted());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().state().clips.size() == 4; }))
      << "library " << app.store().state().library.size() << " notice "
      << app.uiState()->importNotice().value_or("none").toStdString();
  EXPECT_EQ(app.store().state().clips.at(3).name, "d-more");
  EXPECT_NEAR(app.store().state().clips.at(3).timelineStart, 11, 0.1);
  EXPECT_EQ(app.store().state().audio.size(), 3);

  QTest::qWait(1500);  // filmstrips and waveforms are made in the background
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/import-end-to-end.png")));
}

// A file handed over by a second launch (or named to a running qor) while
// the projects home shows: the user asked to see it, so the editor comes
// back with it, whether or not the editor was entered before.
TEST(ImportEndToEnd, AFileOpenedWhileTheHomeShowsBringsTheEditorBack) {
  QTemporaryDir media;
  ASSERT_TRUE(clip(media.filePath("handed.mp4"), "320x180", 1));
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  QFile::remove(AppPaths::dataFile(QStringLiteral("autosave.qor")));
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  for (const bool entered : {true, false}) {
    SCOPED_TRACE(entered ? "the editor was entered, then the home shown" : "never entered");
    app.uiState()->setHasEnteredEditor(entered);
    app.uiState()->setIsShowingProjects(true);
    ASSERT_EQ(root->screen(), RootView::Screen::projectsHome);
    const int clips = app.store().state().clips.size();
    app.open(QStringLiteral("handed.mp4"), media.path());
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return app.store().state().clips.size() == clips + 1; }));
    EXPECT_EQ(root->screen(), RootView::Screen::editor);
  }
}

}  // namespace
