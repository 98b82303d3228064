// The launch after a process that did not quit normally says so in the
// window's notice, and what the restore brought back: the remembered
// project, the autosave copy of an untitled one, a project that could not
// be read, or nothing. A launch after a normal quit says nothing. A picture
// of the first case goes to <build>/tests/screenshots/crash-notice.png.

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ImportNotice.h"
#include "UI/MainWindow.h"
#include "UI/Shell/RootView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

ProjectState withAClip(const QString& name) {
  ProjectState s;
  s.name = name;
  VideoClip clip;
  clip.name = QStringLiteral("clip");
  clip.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"));
  clip.sourceDuration = 3;
  s.clips.append(clip);
  return s;
}

TEST(CrashNoticeWiring, TheLaunchAfterACrashSaysSoAndWhatItRestored) {
  QTemporaryDir dir;
  const QString autosave = AppPaths::dataFile(QStringLiteral("autosave.qor"));
  const QString trip = dir.filePath(QStringLiteral("Trip.qor"));
  const QString noise = dir.filePath(QStringLiteral("noise.qor"));
  {
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x9c'));
  }
  enum class Left { nothing, autosave, project, unreadableProject };
  struct Case {
    const char* name;
    bool crashed;
    Left left;
    std::optional<QString> notice;  // none: no notice at all
  };
  const QList<Case> cases = {
      {"an untitled document in the autosave copy", true, Left::autosave,
       QString::fromUtf8(
           "qor quit unexpectedly last time. Your unsaved project \u201cLeft open\u201d "
           "was restored from its last autosave.")},
      {"the remembered project", true, Left::project,
       QString::fromUtf8(
           "qor quit unexpectedly last time. \u201cTrip\u201d was reopened from its last "
           "autosave.")},
      {"a remembered project that cannot be read", true, Left::unreadableProject,
       QStringLiteral("qor quit unexpectedly last time. noise.qor could not be reopened: ")},
      {"nothing to restore", true, Left::nothing,
       QStringLiteral("qor quit unexpectedly last time. There was no unsaved work to restore.")},
      {"a normal quit before", false, Left::autosave, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(ProjectPersistence::kLastProjectPathKey);
    QFile::remove(autosave);
    QFile::remove(trip);
    switch (c.left) {
      case Left::nothing:
        break;
      case Left::autosave:
        ProjectFile::save(withAClip(QStringLiteral("Left open")), autosave);
        break;
      case Left::project:
        ProjectFile::save(withAClip(QStringLiteral("Trip")), trip);
        defaults.setString(ProjectPersistence::kLastProjectPathKey, trip);
        break;
      case Left::unreadableProject:
        defaults.setString(ProjectPersistence::kLastProjectPathKey, noise);
        break;
    }
    // The previous process, as it left the flags; this one is a new process.
    defaults.setBool(QStringLiteral("qor.launchedBefore"), true);
    defaults.setBool(QStringLiteral("qor.cleanExit"), !c.crashed);
    defaults.setBool(RootView::kOnboardedKey, true);  // past the introduction
    CrashSentry::testing::use(nullptr, {});

    // As main() does: the application, then its window on screen.
    QorVideoApp app(*qApp);
    MainWindow& window = app.mainWindow();
    window.move(0, 0);
    window.resize(1100, 721);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* root = qobject_cast<RootView*>(window.centralWidget());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return app.persistence().launchRestore().has_value(); }));
    if (c.left == Left::autosave || c.left == Left::project) EXPECT_GT(app.store().loadCount(), 0);

    if (!c.notice) {
      TestSupport::pump(200);
      EXPECT_FALSE(root->notice());
      EXPECT_FALSE(app.uiState()->importNotice());
      continue;
    }
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return root->notice() && root->notice()->isVisible(); }));
    EXPECT_TRUE(root->notice()->text().startsWith(*c.notice))
        << root->notice()->text().toStdString();
    if (c.left == Left::autosave) {
      QTest::qWait(400);  // past the fade-in
      const QString folder =
          QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
      QDir().mkpath(folder);
      QPixmap shot = window.screen()->grabWindow(0);
      if (shot.isNull()) shot = window.grab();
      EXPECT_TRUE(shot.save(folder + QStringLiteral("/crash-notice.png")));
    }
  }
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  QFile::remove(autosave);
}

}  // namespace
