// The picture-search model install against the loopback stand-in, with the
// small archives of support/visual-install and a fake encoder loader.

#include "Engine/Footage/VisualModels.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/TestSupport.h"
#include "support/VisualInstallFixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <optional>

#include <signal.h>

namespace {

using namespace VisualInstallFixture;

QString finish(QFuture<QString> future) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return future.isFinished(); }));
  return future.isFinished() ? future.result() : QStringLiteral("(still running)");
}

QString installNow() { return finish(installAsync()); }
QString installAgainNow() { return finish(installAsync(true)); }

bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

QStringList stagingLeft(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("stage-*"), QStringLiteral("*.download")},
                                QDir::AllEntries | QDir::Hidden | QDir::System);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(VisualModelsInstall, FetchesVerifiesUnpacksAndLoadsIntoTheFinalLayout) {
  Scope scope;
  scope.serveFixtures();
  // What the install reports as each archive is asked for.
  QList<std::optional<double>> seen;
  for (const QString& name : names()) {
    const QByteArray bytes = fixture(name);
    scope.backend.setHandler(scope.route(name), [&seen, bytes](const StandInBackend::Request&) {
      seen.append(VisualModels::downloadProgress());
      return StandInBackend::Reply::text(200, bytes);
    });
  }
  ASSERT_FALSE(VisualModels::isInstalled());

  EXPECT_EQ(installNow(), QString());

  const QList<VisualModels::Artifact> pinned = VisualModels::artifacts();
  const double total = double(pinned[0].bytes + pinned[1].bytes + pinned[2].bytes);
  ASSERT_EQ(seen.size(), 3);
  EXPECT_FALSE(seen[0].has_value());
  ASSERT_TRUE(seen[1].has_value() && seen[2].has_value());
  EXPECT_DOUBLE_EQ(*seen[1], pinned[0].bytes / total);
  EXPECT_DOUBLE_EQ(*seen[2], (pinned[0].bytes + pinned[1].bytes) / total);
  EXPECT_FALSE(VisualModels::downloadProgress().has_value());
  EXPECT_FALSE(VisualModels::installing());
  EXPECT_FALSE(VisualModels::lastFailure().has_value());

  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_EQ(QDir(scope.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{QStringLiteral("ImageEncoder.pt"), QStringLiteral("TextEncoder.pt"),
                         QStringLiteral("tokenizer"), QStringLiteral("tokenizer.zip")}));
  EXPECT_EQ(QDir(scope.path(QStringLiteral("tokenizer")))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("tokenizer.json")});
  QFile image(scope.path(QStringLiteral("ImageEncoder.pt")));
  ASSERT_TRUE(image.open(QIODevice::ReadOnly));
  EXPECT_EQ(image.readLine(), QByteArray("image\n"));
  // Each encoder was loaded once, from its staging folder, before it moved.
  EXPECT_EQ(scope.loader.paths,
            (QStringList{scope.path(QStringLiteral("stage-ImageEncoder/ImageEncoder.pt")),
                         scope.path(QStringLiteral("stage-TextEncoder/TextEncoder.pt"))}));

  // Installed: no request at all, whatever archives are there.
  const qsizetype before = scope.backend.requests().size();
  EXPECT_EQ(installNow(), QString());
  EXPECT_EQ(scope.backend.requests().size(), before);
}

TEST(VisualModelsInstall, KeepsAVerifiedArchiveAndFetchesAWrongOneAgain) {
  struct Case {
    const char* name;
    QByteArray present;  // "tokenizer.zip" in the folder before the install
    QByteArray served;
    qsizetype fetches;
    QString error;
  };
  const QByteArray good = fixture(QStringLiteral("tokenizer.zip"));
  QByteArray sameSizeWrong = good;
  sameSizeWrong[sameSizeWrong.size() / 2] = char(sameSizeWrong[sameSizeWrong.size() / 2] ^ 0x5a);
  const QString corrupt = QStringLiteral("tokenizer.zip did not verify; it will be fetched again.");
  const Case cases[] = {
      {"verified copy present", good, good, 0, {}},
      {"right size, wrong digest, fetched again", sameSizeWrong, good, 1, {}},
      {"fresh copy wrong too", sameSizeWrong, sameSizeWrong, 1, corrupt},
      {"host sends more than pinned", {}, good + QByteArray(4096, 'x'), 1, corrupt},
      {"host sends less than pinned", {}, good.left(100), 1, corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scope scope;
    scope.serveFixtures();
    scope.serve(QStringLiteral("tokenizer.zip"), c.served);
    const QString archive = scope.path(QStringLiteral("tokenizer.zip"));
    if (!c.present.isEmpty()) writeFile(archive, c.present);
    std::optional<double> atImage;
    const QByteArray image = fixture(QStringLiteral("ImageEncoder.pt.zip"));
    scope.backend.setHandler(scope.route(QStringLiteral("ImageEncoder.pt.zip")),
                             [&atImage, image](const StandInBackend::Request&) {
                               atImage = VisualModels::downloadProgress();
                               return StandInBackend::Reply::text(200, image);
                             });

    EXPECT_EQ(installNow(), c.error);
    EXPECT_EQ(scope.fetches(QStringLiteral("tokenizer.zip")), c.fetches);
    EXPECT_EQ(VisualModels::lastFailure().value_or(QString()), c.error);
    if (c.error.isEmpty()) {
      EXPECT_TRUE(VisualModels::isInstalled());
      const VisualModels::Artifact t = VisualModels::artifacts().front();
      qint64 total = 0;
      for (const VisualModels::Artifact& a : VisualModels::artifacts()) total += a.bytes;
      ASSERT_TRUE(atImage.has_value());
      EXPECT_DOUBLE_EQ(*atImage, double(t.bytes) / double(total));
    } else {
      // The bad copy is gone, so the next install fetches it anew.
      EXPECT_FALSE(exists(archive));
      EXPECT_EQ(scope.fetches(QStringLiteral("ImageEncoder.pt.zip")), 0);
      EXPECT_FALSE(VisualModels::isInstalled());
    }
    EXPECT_EQ(stagingLeft(scope.folder), QStringList());
  }
}

TEST(VisualModelsInstall, AMissingArchiveFailsThatDownloadAndTheNextInstallFetchesOnlyIt) {
  Scope scope;
  scope.serve(QStringLiteral("tokenizer.zip"), fixture(QStringLiteral("tokenizer.zip")));
  scope.serve(QStringLiteral("ImageEncoder.pt.zip"),
              fixture(QStringLiteral("ImageEncoder.pt.zip")));
  // No handler for the text encoder: the stand-in answers 404.

  EXPECT_EQ(installNow(), QStringLiteral("Could not download TextEncoder.pt.zip."));
  EXPECT_EQ(VisualModels::lastFailure(), QStringLiteral("Could not download TextEncoder.pt.zip."));
  EXPECT_FALSE(VisualModels::installing());
  EXPECT_FALSE(VisualModels::downloadProgress().has_value());
  EXPECT_TRUE(exists(scope.path(QStringLiteral("tokenizer.zip"))));
  EXPECT_TRUE(exists(scope.path(QStringLiteral("ImageEncoder.pt.zip"))));
  EXPECT_FALSE(exists(scope.path(QStringLiteral("TextEncoder.pt.zip"))));
  EXPECT_EQ(scope.loader.loads.load(), 0);

  scope.serveFixtures();
  EXPECT_EQ(installAgainNow(), QString());
  EXPECT_EQ(scope.fetches(QStringLiteral("tokenizer.zip")), 1);
  EXPECT_EQ(scope.fetches(QStringLiteral("ImageEncoder.pt.zip")), 1);
  EXPECT_EQ(scope.fetches(QStringLiteral("TextEncoder.pt.zip")), 2);
  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_FALSE(VisualModels::lastFailure().has_value());
}

TEST(VisualModelsInstall, AFailedInstallIsTriedOncePerCause) {
  Scope scope;
  scope.serve(QStringLiteral("tokenizer.zip"), fixture(QStringLiteral("tokenizer.zip")));
  const QString failure = QStringLiteral("Could not download ImageEncoder.pt.zip.");
  const auto asked = [&] { return scope.backend.requests().size(); };

  EXPECT_EQ(installNow(), failure);
  const qsizetype first = asked();
  EXPECT_GT(first, 0);
  EXPECT_EQ(VisualModels::knownFailure(), failure);

  // Every import, edit and search asks again: the same cause is not tried.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(installNow(), failure);
  EXPECT_EQ(asked(), first);
  EXPECT_EQ(VisualModels::lastFailure(), failure);

  // A changed setting is a new cause: tried once more, then remembered.
  UserDefaults::standard().setString(
      kURLKey, scope.backend.url().toString() + kRoute + QStringLiteral("?again"));
  EXPECT_FALSE(VisualModels::knownFailure().has_value());
  EXPECT_EQ(installNow(), failure);
  const qsizetype second = asked();
  EXPECT_GT(second, first);
  EXPECT_EQ(installNow(), failure);
  EXPECT_EQ(asked(), second);

  // The user's own install tries regardless, and succeeds once served.
  scope.serveFixtures();
  EXPECT_EQ(installAgainNow(), QString());
  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_FALSE(VisualModels::knownFailure().has_value());
  EXPECT_FALSE(VisualModels::lastFailure().has_value());
}

TEST(VisualModelsInstall, TheJobLeavesTheNameOfItsPoolThreadAlone) {
  Scope scope;  // nothing served: every install fails at its first archive
  // The install's own signals arrive on its thread.
  std::mutex lock;
  QThread* worker = nullptr;
  QString nameSeen;
  const QThread* caller = nullptr;
  const QMetaObject::Connection watch = QObject::connect(
      &VisualModels::notifier(), &VisualModels::Notifier::changed, &VisualModels::notifier(),
      [&] {
        std::lock_guard guard(lock);
        if (QThread::currentThread() == caller) return;
        worker = QThread::currentThread();
        nameSeen = worker->objectName();
      },
      Qt::DirectConnection);
  QFuture<QString> first = QtConcurrent::run([&]() -> QString {
    {
      std::lock_guard guard(lock);
      caller = QThread::currentThread();
    }
    try {
      VisualModels::install();
    } catch (const VisualSearchError& e) {
      return e.description();
    }
    return {};
  });
  EXPECT_EQ(finish(first), QStringLiteral("Could not download tokenizer.zip."));
  QThread* pooled = nullptr;
  {
    std::lock_guard guard(lock);
    pooled = worker;
    worker = nullptr;
  }
  ASSERT_NE(pooled, nullptr);
  // The idle pool thread gets a name of the test's; the next job runs on it.
  pooled->setObjectName(QStringLiteral("named by the test"));
  QFuture<QString> second = QtConcurrent::run([&]() -> QString {
    {
      std::lock_guard guard(lock);
      caller = QThread::currentThread();
    }
    try {
      VisualModels::installAgain();
    } catch (const VisualSearchError& e) {
      return e.description();
    }
    return {};
  });
  EXPECT_EQ(finish(second), QStringLiteral("Could not download tokenizer.zip."));
  QObject::disconnect(watch);
  std::lock_guard guard(lock);
  ASSERT_EQ(worker, pooled) << "the pool ran the second install on another thread";
  EXPECT_EQ(nameSeen, QStringLiteral("named by the test"));
}

TEST(VisualModelsInstall, InstallsFromAFolderOfArchivesCheckedAsFetchedOnes) {
  struct Case {
    const char* name;
    QString damaged;  // the archive written wrong into the folder
    bool sameSize;
    QString missing;  // the archive left out of the folder
    QString error;
  };
  const Case cases[] = {
      {"every archive right", {}, false, {}, {}},
      {"a digest differs", QStringLiteral("TextEncoder.pt.zip"), true, {}, QString()},
      {"a size differs", QStringLiteral("ImageEncoder.pt.zip"), false, {}, QString()},
      {"an archive missing", {}, false, QStringLiteral("TextEncoder.pt.zip"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scope scope;  // the host answers nothing: the folder alone is used
    const QString from = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("archives"));
    QDir(from).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(from));
    for (const QString& name : names()) {
      if (name == c.missing) continue;
      QByteArray bytes = fixture(name);
      if (name == c.damaged) {
        if (c.sameSize)
          bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
        else
          bytes.append("x");
      }
      writeFile(QDir(from).filePath(name), bytes);
    }
    UserDefaults::standard().setString(QStringLiteral("qor.visualModels.folder"), from);
    EXPECT_TRUE(VisualModels::isConfigured());

    const QString error = installNow();
    UserDefaults::standard().remove(QStringLiteral("qor.visualModels.folder"));
    EXPECT_TRUE(scope.backend.requests().isEmpty());
    if (c.damaged.isEmpty() && c.missing.isEmpty()) {
      EXPECT_EQ(error, QString());
      EXPECT_TRUE(VisualModels::isInstalled());
    } else {
      const QString named = c.damaged.isEmpty() ? c.missing : c.damaged;
      EXPECT_TRUE(error.contains(named)) << error.toStdString();
      EXPECT_TRUE(error.contains(from)) << error.toStdString();
      EXPECT_FALSE(VisualModels::isInstalled());
      EXPECT_FALSE(exists(scope.path(named)));
    }
    EXPECT_EQ(stagingLeft(scope.folder), QStringList());
    QDir(from).removeRecursively();
  }
}

TEST(VisualModelsInstall, FollowsARedirectOnlyToAnAddressTheSettingCouldName) {
  Scope scope;
  scope.serveFixtures();
  auto redirect = [](const QString& to) {
    return StandInBackend::Reply::text(302, {}).withHeader("Location", to.toUtf8());
  };
  const QString mirror = QStringLiteral("/mirror/tokenizer.zip");
  scope.backend.setHandler(mirror, [](const StandInBackend::Request&) {
    return StandInBackend::Reply::text(200, fixture(QStringLiteral("tokenizer.zip")));
  });
  scope.backend.enqueue(scope.route(QStringLiteral("tokenizer.zip")),
                        redirect(scope.backend.url().toString() + mirror));
  // Plain http to another computer: refused, never looked up.
  scope.backend.enqueue(scope.route(QStringLiteral("ImageEncoder.pt.zip")),
                        redirect(QStringLiteral("http://models.example.org/ImageEncoder.pt.zip")));

  EXPECT_EQ(installNow(), QStringLiteral("Could not download ImageEncoder.pt.zip."));
  EXPECT_EQ(scope.backend.requests(mirror).size(), 1);
  EXPECT_TRUE(exists(scope.path(QStringLiteral("tokenizer.zip"))));
  EXPECT_FALSE(exists(scope.path(QStringLiteral("ImageEncoder.pt.zip"))));
}

TEST(VisualModelsInstall, ConcurrentCallersShareOneInstallAndItsOutcome) {
  Scope scope;
  scope.serveFixtures();
  // The first load waits, so the second caller comes while the install runs;
  // it then fails, so a caller that had not joined would start another.
  scope.loader.hold = true;
  scope.loader.failWith = QStringLiteral("stand-in refused");

  QFuture<QString> first = installAsync();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return scope.loader.waiting.load() == 1; }));
  EXPECT_TRUE(VisualModels::installing());
  QFuture<QString> second = installAsync();
  ASSERT_TRUE(TestSupport::waitUntil([] { return VisualModels::testing::callers() == 2; }));
  scope.loader.release();

  const QString expected = QStringLiteral("Model problem: stand-in refused");
  EXPECT_EQ(finish(first), expected);
  EXPECT_EQ(finish(second), expected);
  for (const QString& name : names()) EXPECT_EQ(scope.fetches(name), 1) << name.toStdString();
  EXPECT_EQ(scope.loader.loads.load(), 1);
  // The image encoder did not take its place; its staging folder is gone.
  EXPECT_FALSE(exists(scope.path(QStringLiteral("ImageEncoder.pt"))));
  EXPECT_EQ(stagingLeft(scope.folder), QStringList());
}

TEST(VisualModelsInstall, IsInstalledNeedsEachOfTheThreeFiles) {
  Scope scope;
  scope.serveFixtures();
  ASSERT_EQ(installNow(), QString());
  for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt", "tokenizer/tokenizer.json"}) {
    SCOPED_TRACE(name);
    const QString path = scope.path(QLatin1String(name));
    const QString aside = path + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(path, aside));
    EXPECT_FALSE(VisualModels::isInstalled());
    ASSERT_TRUE(QFile::rename(aside, path));
    EXPECT_TRUE(VisualModels::isInstalled());
  }
}

TEST(VisualModelsInstall, RefusesArchivesThatCouldWriteOutsideTheirFolder) {
  struct Case {
    const char* name;
    QByteArray archive;  // served as the image encoder's archive
  };
  const Case cases[] = {
      {"a link, and a file written through it", fixture(QStringLiteral("link.zip"))},
      {"a link alone", fixture(QStringLiteral("lone-link.zip"))},
      {"a \"../x\" entry", fixture(QStringLiteral("dotdot.zip"))},
      {"an absolute entry", fixture(QStringLiteral("absolute.zip"))},
      {"no model in it", fixture(QStringLiteral("no-model.zip"))},
      {"not a zip archive", QByteArray(512, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.archive.isEmpty());
    Scope scope;
    QList<VisualModels::Artifact> pinned = VisualModels::artifacts();
    pinned[1] = pin(QStringLiteral("ImageEncoder.pt.zip"), c.archive);
    VisualModels::testing::setArtifacts(pinned);
    scope.serveFixtures();
    scope.serve(QStringLiteral("ImageEncoder.pt.zip"), c.archive);

    EXPECT_EQ(installNow(),
              QStringLiteral("ImageEncoder.pt.zip did not verify; it will be fetched again."));
    EXPECT_EQ(scope.loader.loads.load(), 0);
    EXPECT_FALSE(exists(scope.path(QStringLiteral("ImageEncoder.pt"))));
    EXPECT_FALSE(exists(scope.path(QStringLiteral("escape"))));
    EXPECT_FALSE(exists(QStringLiteral("/tmp/qor-through-link.txt")));
    EXPECT_FALSE(exists(QStringLiteral("/tmp/qor-absolute-x")));
    EXPECT_FALSE(exists(scope.path(QStringLiteral("x"))));
    EXPECT_EQ(stagingLeft(scope.folder), QStringList());
    // The tokenizer, unpacked before, stays; the refused archive is dropped,
    // so the next install fetches it again as the message says.
    EXPECT_TRUE(exists(scope.path(QStringLiteral("tokenizer/tokenizer.json"))));
    EXPECT_FALSE(exists(scope.path(QStringLiteral("ImageEncoder.pt.zip"))));
    EXPECT_EQ(installAgainNow(),
              QStringLiteral("ImageEncoder.pt.zip did not verify; it will be fetched again."));
    EXPECT_EQ(scope.fetches(QStringLiteral("ImageEncoder.pt.zip")), 2);
    EXPECT_EQ(scope.fetches(QStringLiteral("tokenizer.zip")), 1);
  }
}

TEST(VisualModelsInstall, WithoutAHostOrAPinnedDigestNothingIsAsked) {
  struct Case {
    const char* name;
    std::optional<QString> url;  // none: the stand-in; empty: not set
    bool builtInArchives;
  };
  const Case cases[] = {
      {"no host", QString(), false},
      {"plain http to another computer", QStringLiteral("http://models.example.org/siglip2/"),
       false},
      {"a user name in the address", QStringLiteral("https://ada:secret@models.example.org/"),
       false},
      {"no digest pinned yet", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scope scope;
    scope.serveFixtures();
    if (c.url && c.url->isEmpty())
      UserDefaults::standard().remove(kURLKey);
    else if (c.url)
      UserDefaults::standard().setString(kURLKey, *c.url);
    if (c.builtInArchives) VisualModels::testing::setArtifacts({});

    EXPECT_EQ(installNow(),
              QStringLiteral("Search by picture needs its models, which aren't installed: see "
                             "Settings › search by picture. Search by name works without them."));
    EXPECT_TRUE(scope.backend.requests().isEmpty());
    EXPECT_EQ(QDir(scope.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
}

// An unzip that never ends; it writes its process id into `pidFile` first.
// The id is written beside it and renamed into place, so the file appears
// with its id in it: a kill that lands between the shell's creating the file
// and its writing the id would otherwise leave an empty file behind.
QString sleepingUnzip(const QString& pidFile) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("slow-unzip.sh"));
  QFile script(path);
  EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QByteArray file = pidFile.toUtf8();
  script.write("#!/bin/sh\necho $$ > '" + file + ".part' && mv '" + file + ".part' '" + file +
               "'\nexec sleep 600\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

bool processGone(const QString& pidFile) {
  QFile file(pidFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(VisualModelsInstall, AnUnzipPastItsLimitOrStoppedIsKilledAndItsStagingRemoved) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped with the application" : "past its time limit");
    Scope scope;
    scope.serveFixtures();
    const QString pidFile = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("unzip.pid"));
    QFile::remove(pidFile);
    VisualModels::testing::setUnzip(sleepingUnzip(pidFile),
                                    stopped ? std::chrono::minutes(10) : std::chrono::seconds(1));
    QFuture<QString> running = installAsync();
    if (stopped) {
      ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(pidFile); }));
      EXPECT_TRUE(exists(scope.path(QStringLiteral("stage-tokenizer"))));
      VisualModels::testing::stop();
    }
    const QString error = finish(running);
    EXPECT_EQ(error, stopped ? QStringLiteral("Visual search models are not installed: the "
                                              "application is closing.")
                             : QStringLiteral("tokenizer.zip did not verify; it will be fetched "
                                              "again."));
    EXPECT_TRUE(processGone(pidFile));
    EXPECT_EQ(stagingLeft(scope.folder), QStringList());
    EXPECT_FALSE(exists(scope.path(QStringLiteral("tokenizer"))));
    // Past its limit, the archive counts as refused and is dropped; a stop
    // keeps the verified archive for the next start.
    EXPECT_EQ(exists(scope.path(QStringLiteral("tokenizer.zip"))), stopped);
    if (stopped) {
      // Stopped stays stopped: no new install starts.
      EXPECT_EQ(installNow(), error);
    }
  }
}

}  // namespace
