#pragma once
// The projects home inside a real root view, over the shell's private
// objects: a scripted media import that lays generated files out the way
// the import does (video files and sounds on the timeline, more than 10
// files only into the library), a signed-in switch for the composer, and a
// private account.

#include "Engine/Library/FilmstripCache.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Home/LaunchScreen.h"

#include "../Shell/ShellFixture.h"
#include "support/AgentTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

struct HomeFixture : ShellFixture {
  QTemporaryDir files;
  std::unique_ptr<AgentTestSupport::TestAccount> account;
  LaunchScreen* home = nullptr;
  // Staged tiles read their frames from this cache, which opens nothing, so
  // no decode of the fixture's stand-in files outlives a test.
  FilmstripCache posters{[] {
    FilmstripCache::Options options;
    options.open = [](const QString&) { return std::unique_ptr<FilmstripCache::Reader>(); };
    options.proxy = [](const QUrl&) { return std::nullopt; };
    options.yield.busy = [] { return false; };
    return options;
  }()};
  bool signedIn = true;
  QList<QList<QUrl>> imports;
  std::optional<QList<QUrl>> chosen;     // the browse panel's answer
  std::optional<QString> projectToOpen;  // the "Open…" panel's answer

  void SetUp() override {
    ShellFixture::SetUp();
    account = std::make_unique<AgentTestSupport::TestAccount>();
    defaults.setBool(RootView::kOnboardedKey, true);
    ProjectPersistence::Panels panels;
    panels.chooseProjectToOpen = [this] { return projectToOpen; };
    persistence->setPanels(panels);
  }

  void TearDown() override {
    home = nullptr;
    ShellFixture::TearDown();
    account.reset();
  }

  // The import's placement rule over generated files.
  QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls) {
    imports << urls;
    MediaScan::Report report;
    report.imported = int(urls.size());
    if (urls.size() > 10) {
      report.diskFailure = QStringLiteral("%1 files joined the library").arg(urls.size());
      co_return report;
    }
    store.mutate([&](ProjectState& s) {
      double videoEnd = 0;
      double audioEnd = 0;
      for (const QUrl& url : urls) {
        const QString ext = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (ext == QLatin1String("mov") || ext == QLatin1String("mp4")) {
          VideoClip clip;
          clip.name = QFileInfo(url.toLocalFile()).fileName();
          clip.sourceURL = url;
          clip.sourceDuration = 42;
          clip.timelineStart = videoEnd;
          videoEnd += 42;
          s.clips.append(clip);
        } else if (ext == QLatin1String("wav") || ext == QLatin1String("mp3")) {
          AudioClip sound;
          sound.name = QFileInfo(url.toLocalFile()).fileName();
          sound.sourceURL = url;
          sound.sourceDuration = 10;
          sound.timelineStart = audioEnd;
          audioEnd += 10;
          s.audio.append(sound);
        }
      }
    });
    co_return report;
  }

  LaunchScreen::Environment homeEnvironment() {
    LaunchScreen::Environment env{store, *persistence, *ui, *session, hub, recents};
    env.account = &account->account();
    env.filmstrip = &posters;
    env.importFiles = [this](QList<QUrl> urls) { return importFiles(std::move(urls)); };
    env.chooseFiles = [this](QWidget*) { return chosen; };
    env.isSignedIn = [this] { return signedIn; };
    env.poster = [](const QString&) { return QtFuture::makeReadyFuture(QImage()); };
    return env;
  }

  RootView& showHome(LaunchScreen::Environment env) {
    view = std::make_unique<RootView>(environment());
    home = new LaunchScreen(std::move(env));
    view->projectsHomeSlot()->setContent(home);
    view->resize(1280, 800);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return *view;
  }
  RootView& showHome() { return showHome(homeEnvironment()); }

  QString file(const QString& name, const QByteArray& bytes = QByteArray("x")) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // A project file with one clip, saved where the controller can open it.
  QString project(const QString& name) {
    ProjectState state;
    state.name = QFileInfo(name).completeBaseName();
    VideoClip clip;
    clip.sourceURL = QUrl::fromLocalFile(file(QStringLiteral("in-") + state.name + ".mov"));
    clip.sourceDuration = 3;
    state.clips.append(clip);
    const QString path = files.filePath(name);
    ProjectFile::save(state, path);
    return path;
  }

  // Drags `paths` from the file manager over the home and drops them there;
  // returns whether the drop was accepted at once.
  bool drop(const QStringList& paths, QPoint at = {}) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    if (at.isNull()) at = QPoint(home->width() / 2, home->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(home, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(home, &dropped);
    return dropped.isAccepted();
  }
};
