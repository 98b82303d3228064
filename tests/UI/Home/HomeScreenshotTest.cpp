// Pictures of the projects home, saved in <build>/tests/screenshots/:
// home-empty.png (a fresh home), home-recents-staged.png (recent projects
// with posters and two staged clips and a sound), projects-menu.png,
// profile-menu.png and settings-sheet.png. Under Xvfb
// (scripts/screenshot-home.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Common/HomePopover.h"
#include "UI/Home/ProfileMenu.h"
#include "UI/Home/ProjectsMenu.h"
#include "UI/Home/StagedMedia.h"
#include "UI/Settings/SettingsSheet.h"

#include "HomeFixture.h"

#include <QDir>
#include <QScreen>

namespace {

QImage screenOr(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  return shot.toImage();
}

QString folder() {
  const QString f = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(f);
  return f;
}

QString movie(const QString& name, const char* source) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(name);
  if (QFile::exists(path)) return path;
  TestSupport::runFfmpeg({"-f", "lavfi", "-i", source, "-t", "4", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", path});
  return path;
}

struct HomeScreenshot : HomeFixture {
  void place() {
    view->move(0, 0);
    view->resize(1280, 800);
    QTest::qWait(200);
  }
};

TEST_F(HomeScreenshot, EmptyAndWithRecentsAndStagedMedia) {
  LaunchScreen::Environment env = homeEnvironment();
  env.poster = nullptr;                       // the real posters
  env.filmstrip = &FilmstripCache::shared();  // and real frames
  RootView& root = showHome(std::move(env));
  place();
  EXPECT_EQ(root.screen(), RootView::Screen::projectsHome);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/home-empty.png")));

  const QString bars = movie(QStringLiteral("home-bars.mp4"), "testsrc=s=320x180:r=30:d=4");
  const QString mandel = movie(QStringLiteral("home-mandel.mp4"), "mandelbrot=s=320x180:r=30");
  const QString life =
      movie(QStringLiteral("home-life.mp4"), "life=s=320x180:mold=10:r=30:ratio=0.1");
  const QStringList names{"Lisbon trip", "Product launch teaser", "Podcast ep. 12 \u2014 clips",
                          "Wedding highlights"};
  const QStringList sources{bars, mandel, life, bars};
  for (int i = 0; i < names.size(); ++i) {
    ProjectState state;
    VideoClip clip;
    clip.sourceURL = QUrl::fromLocalFile(sources.at(i));
    clip.sourceDuration = 3;
    state.clips.append(clip);
    const QString path = files.filePath(names.at(i) + QStringLiteral(".qor"));
    ProjectFile::save(state, path);
    recents.remember(path);
  }
  // Staged while back on the home over a fresh document.
  persistence->newProject();
  ui->setHasEnteredEditor(true);
  ui->setIsShowingProjects(true);
  QStringList shots{QDir(files.path()).filePath("street.mp4"),
                    QDir(files.path()).filePath("fractal.mp4")};
  QFile::copy(bars, shots.at(0));
  QFile::copy(mandel, shots.at(1));
  const QString sound = file(QStringLiteral("voice-over.wav"));
  ASSERT_TRUE(drop({shots.at(0), shots.at(1), sound}));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return home->stagedRow()->isVisible(); }));
  TestSupport::waitUntil(
      [&] {
        for (StagedThumb* t : home->findChildren<StagedThumb*>())
          if (t->frame().isNull()) return false;
        return true;
      },
      8000);
  TestSupport::waitUntil(
      [&] {
        for (LaunchRecentRow* r : home->recentRows())
          if (r->poster()->image().isNull()) return false;
        return true;
      },
      8000);
  ui->setImportNotice(std::nullopt);
  QTest::qWait(200);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/home-recents-staged.png")));

  // The projects menu, opened from a trigger placed where the chat header has it.
  auto* trigger = new ProjectsMenu({*persistence, recents}, view.get());
  trigger->move(60, 40);
  trigger->show();
  trigger->present();
  TestSupport::waitUntil(
      [&] {
        for (ProjectsMenuRow* r : trigger->recentRows())
          if (r->findChild<ProjectPoster*>()->image().isNull()) return false;
        return true;
      },
      8000);
  QTest::qWait(200);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/projects-menu.png")));
  trigger->dismiss();
  delete trigger;

  // The profile menu, signed in.
  QorAccountSession session = AgentTestSupport::session();
  session.email = QStringLiteral("maya@example.com");
  AgentTestSupport::TestAccount signedIn(session);
  auto* profile = new ProfileMenu(*ui, &signedIn.account(), view.get());
  const QPoint at = home->profileMenu()->mapTo(view.get(), QPoint(0, 0));
  profile->move(at);
  profile->show();
  profile->raise();
  profile->present();
  QTest::qWait(200);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/profile-menu.png")));
  profile->dismiss();
  delete profile;
}

TEST_F(HomeScreenshot, SettingsSheet) {
  showHome();
  place();
  KeyBindingsStore keys(defaults);
  defaults.setBool(SettingsSheet::kVoiceConsentKey, true);
  SettingsSheet::Services s{store, *ui, keys, defaults, &account->account()};
  s.version = QStringLiteral("0.9.0");
  SettingsSheet sheet(s, view.get());
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  sheet.move(view->geometry().center() - QPoint(sheet.width() / 2, sheet.height() / 2));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  sheet.select(ShortcutPreset::premiere);
  QTest::qWait(300);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/settings-sheet.png")));
}

}  // namespace
