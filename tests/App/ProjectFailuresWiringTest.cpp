// Failures of the document controller as the running application shows
// them: a project handed over on the command line that cannot be opened is
// named in the window's notice and left as it was; File › Save onto a full
// disk shows the banner with the file's name, and Retry saves once there is
// room; the project panels open where the last choice was made. Pictures
// of both messages go to <build>/tests/screenshots/ (home-open-failure.png,
// editor-save-failure-file.png); under Xvfb they are grabs of the X screen.

#include "App/QorVideoApp.h"
#include "Design/QorButton.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/DialogFolder.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Home/MenuRow.h"
#include "UI/Home/ProjectsMenu.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"
#include "UI/Shell/RootView.h"
#include "UI/Shell/SaveFailureBanner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <functional>

namespace {

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  return shot.toImage();
}

QString screenshots() {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fresh settings: nothing to reopen, no introduction.
void freshSettings() {
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  UserDefaults::standard().remove(DialogFolder::kLastFolderKey);
  QFile::remove(QDir(AppPaths::dataRoot()).filePath(QStringLiteral("autosave.qor")));
}

MainWindow& shown(QorVideoApp& app) {
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  return window;
}

// Acts on the modal file dialog once it is up.
void whenDialogShows(std::function<void(QFileDialog&)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*dialog);
  });
  poll->start();
}

TEST(ProjectFailuresWiring, ARandomBytesProjectFromTheCommandLineIsNamedAndKept) {
  freshSettings();
  QTemporaryDir dir;
  const QString noise = dir.filePath(QStringLiteral("noise.qor"));
  QByteArray random(8192, Qt::Uninitialized);
  quint32 seed = 2463534242u;
  for (char& byte : random) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    byte = char(seed & 0xff);
  }
  {
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(random);
  }

  // As main() does: the arguments, the window, then each argument opened.
  QorVideoApp app(*qApp);
  app.setLaunchArguments({QStringLiteral("noise.qor")});
  MainWindow& window = shown(app);
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  const QUuid document = app.store().state().documentID;
  app.open(QStringLiteral("noise.qor"), dir.path());

  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return root->notice() && root->notice()->isVisible(); }));
  EXPECT_TRUE(root->notice()->text().startsWith(
      QString::fromUtf8("Couldn't open project: noise.qor \u2014 The file isn't a project file (")))
      << root->notice()->text().toStdString();
  EXPECT_EQ(root->screen(), RootView::Screen::projectsHome);
  EXPECT_EQ(app.store().state().documentID, document);
  EXPECT_FALSE(app.persistence().currentURL());
  QTest::qWait(400);  // past the fade-in
  EXPECT_TRUE(
      screenOrWindow(window).save(screenshots() + QStringLiteral("/home-open-failure.png")));
  // Nothing wrote over the file, not even the autosave that follows.
  TestSupport::waitUntil([&] { return !app.persistence().isAutosaving(); });
  EXPECT_EQ(bytesOf(noise), random);
}

TEST(ProjectFailuresWiring, FileSaveOnAFullDiskShowsTheBannerAndRetrySaves) {
  freshSettings();
  QTemporaryDir dir;
  const QString trip = dir.filePath(QStringLiteral("Trip.qor"));
  ProjectState doc;
  doc.name = QStringLiteral("Trip");
  ProjectFile::save(doc, trip);

  // A returning user: no introduction over the editor.
  UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
  const auto forget = qScopeGuard([] { UserDefaults::standard().remove(RootView::kOnboardedKey); });
  QorVideoApp app(*qApp);
  MainWindow& window = shown(app);
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  app.persistence().open(trip);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return root->screen() == RootView::Screen::editor; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return QFileInfo::exists(app.persistence().autosavePath()) && !app.persistence().isAutosaving();
  }));
  const auto menus = window.findChildren<MainMenus*>();
  ASSERT_EQ(menus.size(), 1);

  std::atomic<bool> full = true;
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (full && path == trip) return DiskGuard::SystemError{ENOSPC, "No space left on device"};
    return std::nullopt;
  });
  ProjectState changed = app.store().state();
  changed.name = QStringLiteral("Trip, longer");
  app.store().setState(changed);
  menus.first()->saveProject()->trigger();
  SaveFailureBanner& banner = *root->banner();
  ASSERT_TRUE(banner.isVisible());
  EXPECT_TRUE(
      banner.message().startsWith(QStringLiteral("qor can't save Trip.qor. Your disk is full.")))
      << banner.message().toStdString();
  QTest::qWait(100);
  EXPECT_TRUE(
      screenOrWindow(window).save(screenshots() + QStringLiteral("/editor-save-failure-file.png")));

  full = false;
  QTest::mouseClick(banner.retryButton(), Qt::LeftButton);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !banner.isVisible(); }));
  FileWrites::setFaultHook({});
  EXPECT_EQ(ProjectFile::load(trip).state.name, QStringLiteral("Trip, longer"));
  TestSupport::waitUntil([&] { return !app.persistence().isAutosaving(); });
}

// When the untitled work cannot be kept first (the projects folder cannot
// be made), each way to a new project leaves the work on screen and says
// why in the window's notice: Ctrl+N, File › New Project and the projects
// menu's "New project".
TEST(ProjectFailuresWiring, ARefusedNewProjectSaysWhyAndKeepsTheWork) {
  freshSettings();
  UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
  const auto forget = qScopeGuard([] { UserDefaults::standard().remove(RootView::kOnboardedKey); });
  QorVideoApp app(*qApp);
  MainWindow& window = shown(app);
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  app.uiState()->setHasEnteredEditor(true);
  // A file where the projects folder would be (permissions don't stop root).
  const QString folder = app.persistence().projectsFolder();
  const QString aside = folder + QStringLiteral(".aside");
  const bool hadFolder = QFileInfo(folder).isDir();
  if (hadFolder) ASSERT_TRUE(QDir().rename(folder, aside));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const auto restore = qScopeGuard([&] {
    QFile::remove(folder);
    if (hadFolder) QDir().rename(aside, folder);
  });
  VideoClip clip;
  clip.name = QStringLiteral("Harbour at dusk");
  clip.sourceDuration = 4;
  app.store().mutate([&](ProjectState& s) { s.clips.append(clip); });

  const QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>();
  QMenu* file = nullptr;
  for (QMenu* m : menus)
    if (m->title() == QLatin1String("File")) file = m;
  ASSERT_TRUE(file);
  QAction* newProject = nullptr;
  for (QAction* a : file->actions())
    if (a->text() == QLatin1String("New Project")) newProject = a;
  ASSERT_TRUE(newProject);
  auto* projects = window.findChild<ProjectsMenu*>();
  ASSERT_TRUE(projects);

  const struct {
    const char* name;
    std::function<void()> ask;
  } ways[] = {
      {"Ctrl+N", [&] { QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier); }},
      {"File › New Project",
       [&] {
         file->popup(window.mapToGlobal(QPoint(20, 20)));
         ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
         QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(newProject).center());
       }},
      {"the projects menu",
       [&] {
         QTest::mouseClick(projects->trigger(), Qt::LeftButton, {},
                           projects->trigger()->rect().center());
         ASSERT_TRUE(projects->isPresented());
         MenuRow* row = projects->menuRows().first();
         QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    app.uiState()->setImportNotice(std::nullopt);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return !root->notice() || !root->notice()->isVisible(); }));
    way.ask();
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return root->notice() && root->notice()->isVisible(); }));
    EXPECT_TRUE(root->notice()->text().startsWith(
        QString::fromUtf8("Couldn't start a new project \u2014 ")))
        << root->notice()->text().toStdString();
    EXPECT_TRUE(root->notice()->text().contains(folder)) << root->notice()->text().toStdString();
    ASSERT_EQ(app.store().state().clips.size(), 1);
    EXPECT_EQ(app.store().state().clips.first().id, clip.id);
    EXPECT_EQ(root->screen(), RootView::Screen::editor);
  }
}

TEST(ProjectFailuresWiring, TheProjectPanelsOpenWhereTheLastChoiceWasMade) {
  freshSettings();
  QTemporaryDir dir;
  UserDefaults::standard().setString(DialogFolder::kLastFolderKey, dir.path());
  QorVideoApp app(*qApp);
  shown(app);
  QString opened;
  whenDialogShows([&](QFileDialog& dialog) {
    opened = dialog.directory().absolutePath();
    dialog.reject();
  });
  app.persistence().open();
  EXPECT_EQ(QDir::cleanPath(opened), QDir::cleanPath(dir.path()));

  QString savedIn;
  whenDialogShows([&](QFileDialog& dialog) {
    savedIn = dialog.directory().absolutePath();
    dialog.reject();
  });
  app.persistence().saveAs();
  EXPECT_EQ(QDir::cleanPath(savedIn), QDir::cleanPath(dir.path()));
  EXPECT_NE(QDir::cleanPath(savedIn), QDir::cleanPath(QDir::currentPath()));
  UserDefaults::standard().remove(DialogFolder::kLastFolderKey);
}

}  // namespace
