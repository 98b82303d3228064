// "list_files" in a home folder and volume roots of the test's own: entry
// kinds, sizes, order, hidden names, the 500-entry limit, the default
// folder and the read rule's refusals.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Delivery/ListFilesTool.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Volumes.h"
#include "support/AgentTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  QString make(const QString& relative, qint64 size = 0) {
    const QString path = home_.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    if (size > 0) {
      EXPECT_TRUE(f.resize(size));
    }
    return path;
  }
  QString folder(const QString& relative) {
    const QString path = home_.filePath(relative);
    QDir().mkpath(path);
    return path;
  }

  QJsonObject run(const QJsonObject& input = {}) {
    return AgentTestSupport::await(ToolDispatch::run(ToolContext{&store_}, "list_files", input))
        .json.toObject();
  }

  static QStringList names(const QJsonObject& out) {
    QStringList n;
    for (const QJsonValue& e : out.value("entries").toArray())
      n << e.toObject().value("name").toString();
    return n;
  }
  static QJsonObject entry(const QJsonObject& out, const QString& name) {
    for (const QJsonValue& e : out.value("entries").toArray())
      if (e.toObject().value("name").toString() == name) return e.toObject();
    return {};
  }

  QTemporaryDir home_;
  QByteArray savedHome_;
  ProjectStore store_;
};

TEST_F(ListFiles, EntriesAreTypedSizedAndSortedWithoutHiddenNames) {
  make("shoot/.DS_Store", 10);
  make("shoot/._Take.MOV", 10);
  make("shoot/.secret", 10);
  make("shoot/Take.MOV", 1572864);
  make("shoot/look.CUBE", 100);
  make("shoot/notes.txt", 0);
  make("shoot/B-roll.wav", 2);
  make("shoot/a.png", 1048576 * 3 + 1);
  folder("shoot/cards.mov");
  const auto out = run({{"path", "~/shoot"}});
  EXPECT_EQ(out.value("path").toString(), home_.filePath("shoot"));
  // Lower-case order: "a.png" < "B-roll.wav" < "cards.mov" though 'B' < 'a'.
  EXPECT_EQ(names(out), (QStringList{"a.png", "B-roll.wav", "cards.mov", "look.CUBE", "notes.txt",
                                     "Take.MOV"}));
  EXPECT_FALSE(out.contains("note"));
  struct Case {
    const char* name;
    const char* type;
    std::optional<double> sizeMB;
  };
  const Case cases[] = {
      {"Take.MOV", "media", 1.5},
      {"look.CUBE", "lut", 0.0},
      {"notes.txt", "file", std::nullopt},  // empty: no size
      {"cards.mov", "folder", std::nullopt},
      {"a.png", "media", 3.0},
      {"B-roll.wav", "media", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject e = entry(out, c.name);
    EXPECT_EQ(e.value("type").toString(), c.type);
    EXPECT_EQ(e.contains("sizeMB"), c.sizeMB.has_value());
    if (c.sizeMB) {
      EXPECT_DOUBLE_EQ(e.value("sizeMB").toDouble(), *c.sizeMB);
    }
  }
}

TEST_F(ListFiles, FiveHundredEntriesAtMostWithTheNote) {
  for (int count : {500, 501}) {
    SCOPED_TRACE(count);
    const QString dir = folder(QStringLiteral("many%1").arg(count));
    for (int i = count - 1; i >= 0; --i)
      make(QStringLiteral("many%1/f%2.txt").arg(count).arg(i, 3, 10, QLatin1Char('0')), 0);
    const auto out = run({{"path", dir}});
    const QStringList listed = names(out);
    ASSERT_EQ(listed.size(), 500);
    EXPECT_EQ(listed.first(), "f000.txt");
    EXPECT_EQ(listed.last(), "f499.txt");
    EXPECT_EQ(out.value("note").toString(),
              "Listing truncated at 500 entries; list a subfolder for more.");
  }
}

TEST_F(ListFiles, ErrorsAndRefusals) {
  const QString file = make("clip.mp4", 5);
  folder(".ssh");
  make(".ssh/id_ed25519", 5);
  QFile::link("/etc", home_.filePath("etc-link"));
  QTemporaryDir attached;
  ProjectState s;
  MediaSource source;
  source.path = attached.path();
  s.sources.append(source);
  store_.load(s);

  struct Case {
    const char* name;
    QString path;
    QString error;  // exact; empty when only the cause is checked
    QString cause;
  };
  const Case cases[] = {
      {"a file", file, file + " is a file, not a folder", ""},
      {"nothing there", "~/missing", "No file or folder at " + home_.filePath("missing"), ""},
      {"outside the roots", "/etc", "", "outside_allowed_folders"},
      {"a link that leaves them", "~/etc-link", "", "outside_allowed_folders"},
      {"a credential folder", "~/.ssh", "", "outside_allowed_folders"},
      {"inside a hidden folder", "~/.ssh/../.ssh", "", "outside_allowed_folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = run({{"path", c.path}});
    EXPECT_FALSE(out.contains("entries"));
    if (!c.error.isEmpty()) {
      EXPECT_EQ(out.value("error").toString(), c.error);
    }
    EXPECT_EQ(out.value("cause").toString(), c.cause);
    if (!c.cause.isEmpty()) {
      EXPECT_EQ(out.value("retryable"), QJsonValue(false));
    }
  }
  // An attached source outside the home folder may be listed.
  QFile f(attached.filePath("a.mov"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(names(run({{"path", attached.path()}})), QStringList{"a.mov"});
}

TEST_F(ListFiles, WithoutAPathTheFirstMountedDriveElseVideos) {
  QTemporaryDir volumes;
  const QString media = volumes.filePath("media/me");
  const QString runMedia = volumes.filePath("run/media/me");
  QDir().mkpath(media + "/Stale");  // a folder, not mounted
  QDir().mkpath(runMedia + "/CARD");
  QFile table(volumes.filePath("mounts"));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.write(("/dev/sdb1 " + runMedia + "/CARD vfat rw 0 0\n").toUtf8());
  table.close();
  {
    Volumes::ScopedLayout layout({{media, runMedia, "/mnt"}, volumes.filePath("mounts")});
    EXPECT_EQ(run().value("path").toString(), runMedia + "/CARD");
  }
  {
    Volumes::ScopedLayout layout({{media, runMedia}, volumes.filePath("empty-table")});
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QDir().mkpath(videos);
    EXPECT_EQ(ListFilesTool::defaultFolder(), videos);
    EXPECT_EQ(run().value("path").toString(), videos);
  }
}

}  // namespace
