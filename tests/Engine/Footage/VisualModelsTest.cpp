// The picture-search model install against the loopback stand-in, with the
// small archives of support/visual-install and a fake encoder loader.

#include "Engine/Footage/VisualModels.h"
#include "Engine/Footage/VisualSearchError.h"
#include "support/TestSupport.h"
#include "support/VisualInstallFixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include <signal.h>

namespace {

using namespace VisualInstallFixture;

QString finish(QFuture<QString> future) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return future.isFinished(); }));
  return future.isFinished() ? future.result() : QStringLiteral("(still running)");
}

QString installNow() { return finish(installAsync()); }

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
      const VisualModels::Artifact& t = VisualModels::artifacts().front();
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
  EXPECT_EQ(installNow(), QString());
  EXPECT_EQ(scope.fetches(QStringLiteral("tokenizer.zip")), 1);
  EXPECT_EQ(scope.fetches(QStringLiteral("ImageEncoder.pt.zip")), 1);
  EXPECT_EQ(scope.fetches(QStringLiteral("TextEncoder.pt.zip")), 2);
  EXPECT_TRUE(VisualModels::isInstalled());
  EXPECT_FALSE(VisualModels::lastFailure().has_value());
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
    // The tokenizer, unpacked before, stays; the verified archive stays too.
    EXPECT_TRUE(exists(scope.path(QStringLiteral("tokenizer/tokenizer.json"))));
    EXPECT_TRUE(exists(scope.path(QStringLiteral("ImageEncoder.pt.zip"))));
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

    EXPECT_EQ(installNow(), QStringLiteral("Visual search models are not set up on this computer; "
                                           "docs/visual-search.md says how."));
    EXPECT_TRUE(scope.backend.requests().isEmpty());
    EXPECT_EQ(QDir(scope.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
}

// An unzip that never ends; it writes its process id into `pidFile` first.
QString sleepingUnzip(const QString& pidFile) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("slow-unzip.sh"));
  QFile script(path);
  EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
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
    if (stopped) {
      // Stopped stays stopped: no new install starts.
      EXPECT_EQ(installNow(), error);
    }
  }
}

}  // namespace
