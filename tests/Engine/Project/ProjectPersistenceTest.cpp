#include "PersistenceFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <string_view>

using namespace ProjectFixtures;

TEST_F(PersistenceFixture, FirstLaunchKeepsTheNewDocument) {
  make().restoreOnLaunch();
  EXPECT_EQ(store.state().name, QStringLiteral("New project"));
  EXPECT_EQ(store.loadCount(), 0);
  EXPECT_FALSE(controller->currentURL());
}

TEST_F(PersistenceFixture, RestoresTheRememberedProjectBoundToItsFile) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  defaults.setString(ProjectPersistence::kLastProjectPathKey, trip);
  make().restoreOnLaunch();
  EXPECT_EQ(store.state().name, QStringLiteral("Trip"));
  EXPECT_EQ(controller->currentURL(), trip);
  EXPECT_FALSE(controller->lastError());

  edit("Trip edited");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return nameIn(trip) == "Trip edited"; }));
  EXPECT_EQ(nameIn(controller->autosavePath()), QStringLiteral("Trip edited"));
}

TEST_F(PersistenceFixture, EmptyRememberedProjectIsNotLoadedButStaysBound) {
  const QString empty = write("Empty.qor", ProjectState());
  defaults.setString(ProjectPersistence::kLastProjectPathKey, empty);
  make().restoreOnLaunch();
  EXPECT_EQ(store.loadCount(), 0);
  EXPECT_EQ(controller->currentURL(), empty);
}

TEST_F(PersistenceFixture, DeletedRememberedProjectFallsBackToTheAutosaveUntitled) {
  defaults.setString(ProjectPersistence::kLastProjectPathKey, root.path() + "/Gone.qor");
  QDir().mkpath(data);
  ProjectFile::save(withOneClip("From autosave"), data + "/autosave.qor");
  make().restoreOnLaunch();
  EXPECT_FALSE(controller->currentURL());
  EXPECT_EQ(store.state().name, QStringLiteral("From autosave"));
  edit("Changed");
  settle();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return nameIn(controller->autosavePath()) == "Changed"; }));
  EXPECT_EQ(QDir(root.path()).entryList({"*.qor"}), QStringList());  // no other file written
}

TEST_F(PersistenceFixture, UnreadableRememberedProjectIsNeverOverwritten) {
  const QString broken = root.path() + "/Broken.qor";
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"version\":1,\"state\":{\"clips\":[{\"name\":3}]}}");
  }
  const QByteArray before = bytes(broken);
  defaults.setString(ProjectPersistence::kLastProjectPathKey, broken);
  make().restoreOnLaunch();
  EXPECT_FALSE(controller->currentURL());
  EXPECT_FALSE(controller->lastError());

  edit("Something new");
  controller->save();
  settle();
  EXPECT_EQ(bytes(broken), before);
  EXPECT_EQ(controller->currentURL(), data + "/projects/Something new.qor");
}

TEST_F(PersistenceFixture, OfflineMediaAreListedAfterRestoreAndOpen) {
  ProjectState doc = withOneClip("Trip");
  for (const char* name : {"A.mov", "B.wav"}) {
    MediaAsset asset;
    asset.name = QString::fromLatin1(name);
    asset.url = QUrl::fromLocalFile(root.path() + "/offline/" + name);
    doc.library.append(asset);
  }
  const QString trip = write("Trip.qor", doc);
  defaults.setString(ProjectPersistence::kLastProjectPathKey, trip);
  make().restoreOnLaunch();
  EXPECT_EQ(controller->lastError(),
            QStringLiteral("Media offline (drive unplugged?), kept in place: A.mov, B.wav"));

  int opened = 0;
  hub.addObserver(ProjectPersistence::kProjectOpened, [&](const QVariant&) { ++opened; });
  controller->open(trip);
  EXPECT_EQ(controller->lastError(), QStringLiteral("Media offline, kept in place: A.mov, B.wav"));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(store.state().library.size(), 2);
}

// A file that is not a project, or is not there: the sentence names it and
// says why; the document, the binding and the file stay as they were.
TEST_F(PersistenceFixture, OpenFailureNamesTheFileAndChangesNothing) {
  const QString noise = root.path() + "/noise.qor";
  QByteArray random(4096, Qt::Uninitialized);
  for (qsizetype i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
  {
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(random);
  }
  struct Case {
    const char* name;
    QString path;
    QString message;
  };
  const Case cases[] = {
      {"random bytes", noise,
       QString::fromUtf8(
           "Couldn't open project: noise.qor \u2014 The file isn't a project file (")},
      {"no such file", root.path() + "/nothing.qor",
       QString::fromUtf8("Couldn't open project: nothing.qor \u2014 No such file or directory")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    edit("Kept");
    QStringList reported;
    QObject::connect(controller.get(), &ProjectPersistence::openFailed,
                     [&](const QString& message) { reported.append(message); });
    controller->open(c.path);
    ASSERT_TRUE(controller->lastError());
    EXPECT_TRUE(controller->lastError()->startsWith(c.message))
        << controller->lastError()->toStdString();
    EXPECT_EQ(reported, QStringList{*controller->lastError()});
    EXPECT_EQ(store.state().name, QStringLiteral("Kept"));
    EXPECT_FALSE(controller->currentURL());
    EXPECT_FALSE(controller->saveFailure());
  }
  EXPECT_EQ(bytes(noise), random);
}

TEST_F(PersistenceFixture, OpenBindsRemembersAndAnnounces) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  make();
  QDir().mkpath(root.path() + "/x");
  controller->open(root.path() + "/x/../Trip.qor");
  EXPECT_EQ(controller->currentURL(), trip);
  EXPECT_EQ(defaults.string(ProjectPersistence::kLastProjectPathKey), trip);
  ASSERT_FALSE(recents.entries().isEmpty());
  EXPECT_EQ(recents.entries().first().path, trip);
  EXPECT_FALSE(controller->lastError());
}

TEST_F(PersistenceFixture, UntitledSaveTakesTheNextFreeName) {
  make();
  QDir().mkpath(controller->projectsFolder());
  for (const char* taken : {"Untitled.qor", "Untitled 2.qor"})
    ProjectFile::save(ProjectState(), controller->projectsFolder() + "/" + taken);
  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  controller->save();
  const QString expected = controller->projectsFolder() + "/Untitled 3.qor";
  EXPECT_EQ(controller->currentURL(), expected);
  EXPECT_EQ(ProjectFile::load(expected).state.clips.size(), 1);

  // A name with a slash stays inside the projects folder.
  controller->newProject(QStringLiteral("../../escape"));
  controller->save();
  EXPECT_EQ(controller->currentURL(), controller->projectsFolder() + "/..-..-escape.qor");
}

TEST_F(PersistenceFixture, SaveToRenamesBindsAndThrowsItsFailure) {
  make();
  const QString target = root.path() + "/Holiday.qor";
  const qint64 revision = store.revision();
  controller->saveTo(target);
  EXPECT_EQ(store.state().name, QStringLiteral("Holiday"));
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(controller->currentURL(), target);

  FileWrites::setFaultHook([](const QString&) {
    return DiskGuard::SystemError{ENOSPC, "No space left on device"};
  });
  const qint64 before = store.revision();
  EXPECT_THROW(controller->saveTo(root.path() + "/Other.qor"), ProjectFile::Error);
  EXPECT_EQ(store.state().name, QStringLiteral("Holiday"));  // a failed save renames nothing
  EXPECT_EQ(store.revision(), before);
  EXPECT_EQ(controller->currentURL(), target);
  EXPECT_FALSE(controller->lastError());
  EXPECT_FALSE(controller->saveFailure());  // the caller is told, not the banner
  controller->save();
  ASSERT_TRUE(controller->lastError());
  EXPECT_TRUE(controller->lastError()->startsWith("qor can't save Holiday.qor. Your disk is full."))
      << controller->lastError()->toStdString();
}

// The user's save that fails shows the banner naming the file; Retry saves
// again and clears it once the cause is gone.
TEST_F(PersistenceFixture, AFailedSaveOfTheUsersStaysShownUntilASaveSucceeds) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  make(60'000).open(trip);  // no autosave of its own meanwhile
  std::atomic<bool> full = true;
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (full && path == trip) return DiskGuard::SystemError{ENOSPC, "No space left on device"};
    return std::nullopt;
  });
  edit("Changed");
  controller->save();
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_TRUE(controller->saveFailure()->startsWith("qor can't save Trip.qor. Your disk is full."))
      << controller->saveFailure()->toStdString();
  EXPECT_EQ(controller->lastError(), controller->saveFailure());

  controller->retrySave();  // still full
  EXPECT_TRUE(controller->saveFailure());
  EXPECT_EQ(nameIn(trip), QStringLiteral("Trip"));

  full = false;
  controller->retrySave();
  EXPECT_FALSE(controller->saveFailure());
  EXPECT_FALSE(controller->lastError());
  EXPECT_EQ(nameIn(trip), QStringLiteral("Changed"));
  settle();
}

TEST_F(PersistenceFixture, AnAutosaveSuccessLeavesAFailedSaveOfTheUsersShown) {
  make();
  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  const QString projects = controller->projectsFolder();
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path.startsWith(projects)) return DiskGuard::SystemError{EACCES, "Permission denied"};
    return std::nullopt;
  });
  controller->save();
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_TRUE(controller->saveFailure()->startsWith("qor can't save Untitled.qor. qor can't write"))
      << controller->saveFailure()->toStdString();
  controller->autosave(true);  // the copy is written; the user's save still failed
  EXPECT_TRUE(QFileInfo::exists(controller->autosavePath()));
  EXPECT_TRUE(controller->saveFailure());
  EXPECT_FALSE(controller->currentURL());

  // A new document takes the old document's failure off the banner.
  controller->newProject();
  EXPECT_FALSE(controller->saveFailure());
  settle();
}

// A folder qor needs and cannot make is named, with what stands in its way.
TEST_F(PersistenceFixture, AFolderThatCannotBeMadeIsNamedWithTheReason) {
  const QString blocker = root.path() + "/blocker";
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The data folder itself lies under a file.
  ProjectPersistence::Options o = options();
  o.dataRoot = blocker + "/data";
  controller = std::make_unique<ProjectPersistence>(store, o);
  controller->autosave(true);
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_EQ(*controller->saveFailure(), "qor can't save the autosave. The folder " + blocker +
                                            "/data can't be made: " + blocker +
                                            " is a file, not a folder.");
  controller.reset();

  // A file named like the projects folder.
  make();
  QDir().mkpath(data);
  {
    QFile f(data + "/projects");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  controller->save();
  ASSERT_TRUE(controller->lastError());
  EXPECT_EQ(*controller->lastError(),
            "qor can't save Untitled.qor. " + data + "/projects is a file, not a folder.");
  EXPECT_EQ(controller->saveFailure(), controller->lastError());
  EXPECT_FALSE(controller->currentURL());

  // Once the file is gone, Retry makes the folder and saves.
  QFile::remove(data + "/projects");
  controller->retrySave();
  EXPECT_FALSE(controller->saveFailure());
  EXPECT_EQ(controller->currentURL(), data + "/projects/Untitled.qor");
  settle();
  controller.reset();

  // A folder this user may not write in (permissions don't stop root).
  if (::geteuid() == 0) return;
  const QString shut = root.path() + "/shut";
  ASSERT_TRUE(QDir().mkpath(shut));
  QFile::setPermissions(shut, QFile::ReadOwner | QFile::ExeOwner);
  const auto reopen = qScopeGuard(
      [&] { QFile::setPermissions(shut, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
  o.dataRoot = shut + "/data";
  controller = std::make_unique<ProjectPersistence>(store, o);
  controller->autosave(true);
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_EQ(*controller->saveFailure(), "qor can't save the autosave. The folder " + shut +
                                            "/data can't be made: qor may not write to " + shut +
                                            " (Permission denied).");
}

TEST_F(PersistenceFixture, NewProjectResetsEverything) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  make().open(trip);
  int resets = 0;
  hub.addObserver(ProjectPersistence::kProjectReset, [&](const QVariant&) { ++resets; });
  const qint64 revision = store.revision();
  controller->newProject(QStringLiteral("Pitch"));
  EXPECT_EQ(store.revision(), revision + 2);
  EXPECT_EQ(store.state().name, QStringLiteral("Pitch"));
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_FALSE(controller->currentURL());
  EXPECT_FALSE(defaults.contains(ProjectPersistence::kLastProjectPathKey));
  EXPECT_TRUE(controller->isHomeFreshDocument());
  EXPECT_EQ(resets, 1);
  controller->newProject(QString());
  EXPECT_EQ(store.state().name, QStringLiteral("New project"));
}

TEST_F(PersistenceFixture, StartFreshKeepsUnsavedWorkUnderUniqueDatedNames) {
  const QLocale userLocale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(userLocale); });
  make();
  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  controller->startFresh();
  const QString first =
      controller->projectsFolder() + QStringLiteral("/New project \u2014 Mar 7 at 2.05 PM.qor");
  EXPECT_EQ(ProjectFile::load(first).state.clips.size(), 1);
  EXPECT_EQ(recents.entries().first().path, first);
  EXPECT_FALSE(controller->currentURL());
  EXPECT_TRUE(store.state().clips.isEmpty());

  // Same name, same minute: the first file survives whole.
  store.mutate([](ProjectState& s) { s.clips = {videoClip(0, 1), videoClip(1, 1)}; });
  controller->startFresh();
  const QString second =
      controller->projectsFolder() + QStringLiteral("/New project \u2014 Mar 7 at 2.05 PM 2.qor");
  EXPECT_EQ(ProjectFile::load(first).state.clips.size(), 1);
  EXPECT_EQ(ProjectFile::load(second).state.clips.size(), 2);

  // An empty untitled document is left alone.
  const qint64 loads = store.loadCount();
  controller->startFresh();
  EXPECT_EQ(store.loadCount(), loads);
}

TEST_F(PersistenceFixture, ABurstOfEditsMakesOneAutosave) {
  make(150);
  std::atomic<int> writes = 0;
  const QString copy = controller->autosavePath();
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path == copy) ++writes;
    return std::nullopt;
  });
  edit("one");
  QThread::msleep(0);
  TestSupport::pump(100);
  edit("two");
  TestSupport::pump(100);
  EXPECT_EQ(writes.load(), 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return writes.load() == 1; }));
  settle();
  TestSupport::pump(200);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(nameIn(copy), QStringLiteral("two"));
}

TEST_F(PersistenceFixture, FailingAutosaveShowsTheBannerUntilASuccess) {
  make();
  std::atomic<int> attempts = 0;
  std::atomic<bool> failing = true;
  const QString copy = controller->autosavePath();
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path != copy) return std::nullopt;
    ++attempts;
    if (failing) return DiskGuard::SystemError{EACCES, "Permission denied"};
    return std::nullopt;
  });
  controller->autosave(false);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return controller->saveFailure().has_value(); }));
  EXPECT_EQ(attempts.load(), 4);
  EXPECT_EQ(*controller->saveFailure(),
            "qor can't save the autosave. qor can't write to " + data +
                " \u2014 Permission denied. Check the folder's permissions, or whether its drive "
                "is mounted read-only.");

  controller->setSaveFailureDismissed(true);
  controller->autosave(true);
  EXPECT_TRUE(controller->saveFailureDismissed());  // stays hidden while failures go on

  failing = false;
  controller->autosave(true);
  EXPECT_FALSE(controller->saveFailure());
  EXPECT_FALSE(controller->saveFailureDismissed());

  failing = true;
  controller->setSaveFailureDismissed(true);
  controller->autosave(true);
  EXPECT_TRUE(controller->saveFailure());
  EXPECT_FALSE(
      controller->saveFailureDismissed());  // the first failure after a success shows again
}

TEST_F(PersistenceFixture, BannerNamesTheFailingFileAndPrefersTheAutosave) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  make().open(trip);
  const QString copy = controller->autosavePath();
  std::atomic<bool> copyFails = false;
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path == trip || (copyFails && path == copy))
      return DiskGuard::SystemError{ENOSPC, "No space left on device"};
    return std::nullopt;
  });
  controller->autosave(true);
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_TRUE(controller->saveFailure()->startsWith(
      "qor can't save Trip.qor. Your disk is full. qor needs about 268.4 MB"))
      << controller->saveFailure()->toStdString();
  copyFails = true;
  controller->autosave(true);
  EXPECT_TRUE(
      controller->saveFailure()->startsWith("qor can't save the autosave. Your disk is full."));
}

TEST_F(PersistenceFixture, AnOlderSnapshotNeverLandsAfterANewerOne) {
  make(60'000);  // only the explicit autosaves below
  const QString copy = controller->autosavePath();
  std::atomic<bool> failing = true;
  std::atomic<int> writesAfterNewer = 0;
  std::atomic<bool> newerWritten = false;
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path != copy) return std::nullopt;
    if (newerWritten) ++writesAfterNewer;
    if (failing) return DiskGuard::SystemError{EIO, "Input/output error"};
    return std::nullopt;
  });
  edit("older");
  controller->autosave(false);  // fails, then waits to retry
  QThread::msleep(10);
  failing = false;
  edit("newer");
  controller->autosave(true);
  newerWritten = true;
  ASSERT_TRUE(settle());
  TestSupport::pump(300);  // let any stray retry fire
  EXPECT_EQ(nameIn(copy), QStringLiteral("newer"));
  EXPECT_EQ(writesAfterNewer.load(), 0);
  EXPECT_FALSE(controller->saveFailure());
}

TEST_F(PersistenceFixture, OpeningAHandWrittenFileRewritesItAndKeepsItsBytes) {
  const QString file = root.path() + "/Hand.qor";
  const QByteArray handWritten =
      QJsonDocument(QJsonObject{{"version", 1}, {"state", withOneClip("Hand").toJson()}})
          .toJson(QJsonDocument::Compact);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(handWritten);
  }
  make().open(file);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return bytes(file) != handWritten; }));
  settle();
  const QDir versions(root.path() + "/.qor-versions/Hand");
  const QStringList kept = versions.entryList({"*.qor"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(bytes(versions.filePath(kept.first())), handWritten);
  EXPECT_EQ(nameIn(file), QStringLiteral("Hand"));
}

TEST_F(PersistenceFixture, StartFreshKeepsWorkThatIsNotInTheRememberedFile) {
  const QLocale userLocale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(userLocale); });
  const QString empty = write("Empty.qor", ProjectState());
  const QByteArray before = bytes(empty);
  defaults.setString(ProjectPersistence::kLastProjectPathKey, empty);
  make(60'000).restoreOnLaunch();
  ASSERT_EQ(controller->currentURL(), empty);  // remembered, not loaded

  store.mutate([](ProjectState& s) { s.clips.append(videoClip(0, 1)); });
  controller->startFresh();
  settle();
  const QString dated =
      controller->projectsFolder() + QStringLiteral("/New project \u2014 Mar 7 at 2.05 PM.qor");
  EXPECT_EQ(ProjectFile::load(dated).state.clips.size(), 1);
  EXPECT_EQ(bytes(empty), before);
  EXPECT_TRUE(store.state().clips.isEmpty());
}

// Opening a project over untitled work keeps that work first, as a fresh
// start does: a dated file in the projects folder, remembered, not bound.
// Where that file cannot be written, nothing is opened or replaced.
TEST_F(PersistenceFixture, OpeningOverUnsavedWorkKeepsItAsADatedProject) {
  const QLocale userLocale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(userLocale); });
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  const QString dated = data + QStringLiteral("/projects/Draft \u2014 Mar 7 at 2.05 PM.qor");
  // An untitled document, as after a launch with nothing to restore.
  auto fresh = [&] {
    defaults.remove(ProjectPersistence::kLastProjectPathKey);
    store.load(ProjectState());
    make(60'000);
  };
  struct Case {
    const char* name;
    bool async;
  };
  for (const Case& c : {Case{"open", false}, Case{"open in the background", true}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(dated);
    fresh();
    store.mutate([](ProjectState& s) {
      s.name = QStringLiteral("Draft");
      s.clips.append(videoClip(0, 1));
    });
    const QUuid draftID = store.state().documentID;
    if (c.async) {
      controller->openAsync(trip);
      ASSERT_TRUE(TestSupport::waitUntil([&] { return controller->currentURL() == trip; }));
    } else {
      ASSERT_TRUE(controller->open(trip));
    }
    EXPECT_EQ(store.state().name, QStringLiteral("Trip"));
    EXPECT_EQ(controller->currentURL(), trip);
    const ProjectState kept = ProjectFile::load(dated).state;
    EXPECT_EQ(kept.name, QStringLiteral("Draft"));
    EXPECT_EQ(kept.clips.size(), 1);
    EXPECT_EQ(kept.documentID, draftID);  // its conversation's key goes with it
    ASSERT_GE(recents.entries().size(), 2);
    EXPECT_EQ(recents.entries().at(0).path, trip);
    EXPECT_EQ(recents.entries().at(1).path, dated);
    settle();
  }

  // An empty untitled document leaves nothing behind.
  QFile::remove(dated);
  fresh();
  ASSERT_TRUE(controller->open(trip));
  EXPECT_TRUE(QDir(data + "/projects").entryList(QDir::Files).isEmpty());
  settle();

  // The dated copy cannot be written: the open fails and the work stays.
  fresh();
  ASSERT_TRUE(QDir(data + "/projects").removeRecursively());
  {
    QFile f(data + "/projects");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  store.mutate([](ProjectState& s) {
    s.name = QStringLiteral("Draft");
    s.clips.append(videoClip(0, 1));
  });
  const Result<void> refused = controller->open(trip);
  EXPECT_FALSE(refused);
  ASSERT_TRUE(controller->lastError());
  EXPECT_TRUE(controller->lastError()->startsWith(
      QStringLiteral("Couldn't open project: Trip.qor \u2014 the unsaved project could not be "
                     "kept first: ")))
      << controller->lastError()->toStdString();
  EXPECT_EQ(store.state().name, QStringLiteral("Draft"));
  EXPECT_FALSE(controller->currentURL());
  QFile::remove(data + "/projects");
}

// The debounce must not swallow the last edits of a document that another
// one replaces: they reach its file before the switch.
TEST_F(PersistenceFixture, LastEditsReachTheFileWhenAnotherDocumentReplacesIt) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  const QString other = write("Other.qor", withOneClip("Other"));
  struct Case {
    const char* name;
    std::function<void(ProjectPersistence&)> replace;
  };
  const Case cases[] = {
      {"new project", [](ProjectPersistence& c) { c.newProject(); }},
      {"start fresh", [](ProjectPersistence& c) { c.startFresh(); }},
      {"open", [&](ProjectPersistence& c) { c.open(other); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(60'000).open(trip);
    edit(QStringLiteral("Trip last edit ") + c.name);
    c.replace(*controller);
    ASSERT_TRUE(settle());
    EXPECT_EQ(nameIn(trip), QStringLiteral("Trip last edit ") + c.name);
    EXPECT_NE(store.state().name, QStringLiteral("Trip last edit ") + c.name);
  }
}

TEST_F(PersistenceFixture, ARetryStillReachesAFileNewerAutosavesNoLongerWrite) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  make(60'000).open(trip);
  const QString copy = controller->autosavePath();
  std::atomic<bool> failing = true;
  std::atomic<int> tripAttempts = 0;
  FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
    if (path != trip) return std::nullopt;
    ++tripAttempts;
    if (failing) return DiskGuard::SystemError{EIO, "Input/output error"};
    return std::nullopt;
  });
  edit("Trip last edit");
  controller->autosave(false);  // the copy lands, Trip.qor waits to retry
  ASSERT_TRUE(TestSupport::waitUntil([&] { return tripAttempts.load() >= 1; }));
  failing = false;
  controller->newProject();
  controller->autosave(true);  // the new document takes over the copy only
  ASSERT_TRUE(settle());
  EXPECT_EQ(nameIn(copy), QStringLiteral("New project"));
  EXPECT_EQ(nameIn(trip), QStringLiteral("Trip last edit"));
}

TEST_F(PersistenceFixture, EveryWayInBindsOneFormOfThePath) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  QDir().mkpath(root.path() + "/x");
  const QString roundabout = root.path() + "/x/../Trip.qor";
  struct Case {
    const char* name;
    std::function<void()> enter;
  };
  const Case cases[] = {
      {"remembered",
       [&] {
         defaults.setString(ProjectPersistence::kLastProjectPathKey, roundabout);
         make().restoreOnLaunch();
       }},
      {"open", [&] { make().open(roundabout); }},
      {"save to", [&] { make().saveTo(roundabout); }},
      {"save as",
       [&] {
         make().setPanels({{}, [&](const QString&) { return std::optional(roundabout); }});
         controller->saveAs();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.remove(ProjectPersistence::kLastProjectPathKey);
    c.enter();
    EXPECT_EQ(controller->currentURL(), trip);
    if (std::string_view(c.name) != "remembered") {
      EXPECT_EQ(defaults.string(ProjectPersistence::kLastProjectPathKey), trip);
      ASSERT_FALSE(recents.entries().isEmpty());
      EXPECT_EQ(recents.entries().first().path, trip);
    }
    // The bound file is an autosave target under its one name, and a
    // failure to write it is named as that file, not as the autosave.
    FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
      if (path == trip) return DiskGuard::SystemError{EIO, FileWrites::describe(EIO)};
      return std::nullopt;
    });
    edit(QStringLiteral("edited"));
    controller->autosave(true);
    FileWrites::setFaultHook({});
    ASSERT_TRUE(controller->saveFailure());
    EXPECT_TRUE(controller->saveFailure()->startsWith("qor can't save Trip.qor."))
        << controller->saveFailure()->toStdString();
    controller.reset();
  }
}

TEST_F(PersistenceFixture, TheAutosaveIsRecognisedUnderARoundaboutDataFolder) {
  ProjectPersistence::Options o = options();
  o.dataRoot = root.path() + "/x/../data/";
  controller = std::make_unique<ProjectPersistence>(store, o);
  EXPECT_EQ(controller->autosavePath(), data + "/autosave.qor");
  FileWrites::setFaultHook([](const QString&) {
    return std::optional(DiskGuard::SystemError{EIO, FileWrites::describe(EIO)});
  });
  controller->autosave(true);
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_TRUE(controller->saveFailure()->startsWith("qor can't save the autosave."))
      << controller->saveFailure()->toStdString();
}

// The open document is kept before another replaces it: a bound one whose
// file cannot be written (its folder became a file, as an unplugged drive or
// a lost share leaves it) stays on screen, bound, and the open, the new
// project and the new project of the menus each say why.
TEST_F(PersistenceFixture, ABoundProjectItsFileCannotTakeIsNeverReplaced) {
  const QString folder = root.path() + "/Share";
  const QString other = write("Other.qor", withOneClip("Other"));
  struct Case {
    const char* name;
    std::function<bool(ProjectPersistence&)> replace;  // whether it went ahead
    const char* reason;
  };
  const Case cases[] = {
      {"open", [&](ProjectPersistence& c) { return bool(c.open(other)); },
       "Couldn't open project: Other.qor \u2014 the unsaved project could not be kept first: "
       "qor can't save Trip.qor. "},
      {"open in the background",
       [&](ProjectPersistence& c) {
         c.openAsync(other);
         TestSupport::waitUntil([&] { return c.lastError() || c.currentURL() == other; });
         return c.currentURL() == other;
       },
       "Couldn't open project: Other.qor \u2014 the unsaved project could not be kept first: "
       "qor can't save Trip.qor. "},
      {"new project", [](ProjectPersistence& c) { return c.newProjectKeepingWork(); },
       "Couldn't start a new project \u2014 the unsaved project could not be kept first: qor "
       "can't save Trip.qor. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString trip = folder + "/Trip.qor";
    ProjectFile::save(withOneClip("Trip"), trip);
    make(60'000);
    ASSERT_TRUE(controller->open(trip));
    store.mutate([](ProjectState& s) {
      Marker marker;
      marker.time = 2;
      marker.name = QStringLiteral("keep me");
      s.markers.append(marker);
    });
    // The folder is gone and a file stands at its name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
      QFile f(folder);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(c.replace(*controller));
    ASSERT_TRUE(controller->lastError());
    EXPECT_TRUE(controller->lastError()->startsWith(QString::fromUtf8(c.reason)))
        << controller->lastError()->toStdString();
    EXPECT_EQ(store.state().name, QStringLiteral("Trip"));
    ASSERT_EQ(store.state().markers.size(), 1);
    EXPECT_EQ(store.state().markers.first().name, QStringLiteral("keep me"));
    EXPECT_EQ(controller->currentURL(), trip);
    EXPECT_TRUE(controller->isModified());
    ASSERT_TRUE(settle());
    // The autosave copy still holds the work too.
    EXPECT_EQ(ProjectFile::load(controller->autosavePath()).state.markers.size(), 1);
  }
  QFile::remove(folder);
}

// Only a failure to keep the work refuses: the project's own file written
// with the autosave copy failing, or a document unchanged since its file was
// written that qor may no longer write (a read-only project), is replaced.
TEST_F(PersistenceFixture, ABoundProjectKeptInItsFileIsReplacedWhateverTheCopyDid) {
  const QString other = write("Other.qor", withOneClip("Other"));
  struct Case {
    const char* name;
    bool edited;
    bool failCopy;
    bool failFile;
    std::function<bool(ProjectPersistence&)> replace;
  };
  const auto open = [&](ProjectPersistence& c) { return bool(c.open(other)); };
  const auto fresh = [](ProjectPersistence& c) { return c.newProjectKeepingWork(); };
  const Case cases[] = {
      {"open, the copy fails", true, true, false, open},
      {"new project, the copy fails", true, true, false, fresh},
      {"open, unchanged, read-only file", false, false, true, open},
      {"new project, unchanged, read-only file", false, true, true, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString trip = write("Trip.qor", withOneClip("Trip"));
    make(60'000);
    ASSERT_TRUE(controller->open(trip));
    if (c.edited) edit("Trip edited");
    const QString copy = controller->autosavePath();
    FileWrites::setFaultHook([&](const QString& path) -> std::optional<DiskGuard::SystemError> {
      if ((c.failCopy && path == copy) || (c.failFile && path == trip))
        return DiskGuard::SystemError{EACCES, "Permission denied"};
      return std::nullopt;
    });
    EXPECT_TRUE(c.replace(*controller))
        << controller->lastError().value_or(QString()).toStdString();
    EXPECT_NE(store.state().name, QStringLiteral("Trip edited"));
    FileWrites::setFaultHook({});
    EXPECT_EQ(nameIn(trip), c.edited ? QStringLiteral("Trip edited") : QStringLiteral("Trip"));
    ASSERT_TRUE(settle());
  }
}

// A save as that fails names nothing after the file it did not write and
// binds nothing to it; its Retry, once the cause is gone, does both.
TEST_F(PersistenceFixture, AFailedSaveAsChangesNeitherTheNameNorTheBinding) {
  const QString trip = write("Trip.qor", withOneClip("Trip"));
  const QString wanted = root.path() + "/Missing/Full new.qor";
  make(60'000).setPanels({{}, [&](const QString&) { return std::optional(wanted); }});
  ASSERT_TRUE(controller->open(trip));
  edit("Trip edited");
  const qint64 revision = store.revision();
  controller->saveAs();
  ASSERT_TRUE(controller->saveFailure());
  EXPECT_TRUE(controller->saveFailure()->startsWith("qor can't save Full new.qor."))
      << controller->saveFailure()->toStdString();
  EXPECT_EQ(store.state().name, QStringLiteral("Trip edited"));
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(controller->currentURL(), trip);
  EXPECT_TRUE(controller->isModified());

  ASSERT_TRUE(QDir().mkpath(root.path() + "/Missing"));
  controller->retrySave();
  EXPECT_FALSE(controller->saveFailure());
  EXPECT_EQ(store.state().name, QStringLiteral("Full new"));
  EXPECT_EQ(controller->currentURL(), wanted);
  EXPECT_EQ(nameIn(wanted), QStringLiteral("Full new"));
  EXPECT_FALSE(controller->isModified());
  settle();
}
