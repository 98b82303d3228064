// The conversation file: names, the strict reader, the order of saves and
// removes, a writer killed with SIGKILL in the middle of saving, and the
// saves still queued when the process ends.

#include "Agent/Session/ConversationStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Snapshot = ConversationStore::Snapshot;

const char* const kChildFolder = "QOR_CONVERSATION_CHILD_FOLDER";
const QString kKey = QStringLiteral("5D0C1E36-9F8A-4C1B-8E8E-2F1A3B4C5D6E");

Snapshot snapshotNumber(int n, int entries = 3) {
  Snapshot s;
  for (int i = 0; i < entries; ++i) {
    Snapshot::Entry e;
    e.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    e.text = QStringLiteral("snapshot %1 entry %2 ").arg(n).arg(i) + QString(n % 50 * 40, 'x');
    e.toolChips = {QStringLiteral("Trimming a clip")};
    if (i == 0) e.contextLabel = QStringLiteral("Clip A");
    if (i == 1) e.workedSeconds = 12.5;
    s.entries.append(e);
  }
  s.wire = QJsonDocument(QJsonArray{QJsonObject{{"role", "user"}, {"content", n}}})
               .toJson(QJsonDocument::Compact);
  s.savedAt = QDateTime(QDate(2025, 1, 31), QTime(17, 4, 5), Qt::UTC);
  return s;
}

int numberIn(const Snapshot& s) { return s.entries.first().text.section(' ', 1, 1).toInt(); }

struct ConversationStoreTest : ::testing::Test {
  QTemporaryDir dir;
  void SetUp() override { ConversationStore::testing::useFolder(dir.path()); }
  void TearDown() override {
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }
};

TEST(ConversationStoreNames, FileNameIsTheKeysHash) {
  EXPECT_EQ(ConversationStore::fileName("abc"), "e16801510db89efd.json");
  EXPECT_EQ(ConversationStore::fileName("00000000-0000-0000-0000-000000000000"),
            "134f750754f24f.json");
  EXPECT_EQ(ConversationStore::fileName(""), "14650fb0739d0383.json");
  EXPECT_EQ(ConversationStore::fileName(QString(QChar(0xD800))), "untitled.json");
  EXPECT_TRUE(
      ConversationStore::url("abc").endsWith("/qor-video/conversations/e16801510db89efd.json"));
}

TEST(ConversationStoreFormat, WritesCompactEntriesAndReadsThemBack) {
  const Snapshot s = snapshotNumber(1);
  const QByteArray bytes = ConversationStore::encode(s);
  EXPECT_FALSE(bytes.contains('\n'));
  const QJsonObject root = QJsonDocument::fromJson(bytes).object();
  EXPECT_EQ(root["savedAt"], "2025-01-31T17:04:05Z");
  EXPECT_EQ(root["wire"], QString::fromLatin1(s.wire.toBase64()));
  const QJsonArray entries = root["entries"].toArray();
  EXPECT_EQ(entries[0].toObject().keys(),
            (QStringList{"contextLabel", "isError", "isNotice", "role", "text", "toolChips"}));
  EXPECT_EQ(entries[1].toObject().keys(),
            (QStringList{"isError", "isNotice", "role", "text", "toolChips", "workedSeconds"}));
  EXPECT_EQ(ConversationStore::decode(bytes), s);
}

TEST(ConversationStoreFormat, StepMarksAreKeptOnlyWhereAStepDidNotDoItsWork) {
  Snapshot s = snapshotNumber(2);
  s.entries[1].toolChips = {"Cutting at 3.0s", "Browsing the drives"};
  s.entries[1].chipFailures = {"refused"};
  s.entries[2].chipFailures = {""};  // nothing to keep: not written
  const QByteArray bytes = ConversationStore::encode(s);
  const QJsonArray entries = QJsonDocument::fromJson(bytes).object()["entries"].toArray();
  EXPECT_EQ(entries[1].toObject()["chipFailures"], QJsonArray{"refused"});
  EXPECT_FALSE(entries[2].toObject().contains("chipFailures"));
  const std::optional<Snapshot> back = ConversationStore::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries[1].chipFailures, QStringList{"refused"});
  EXPECT_TRUE(back->entries[2].chipFailures.isEmpty());
}

TEST(ConversationStoreFormat, AFileWithOneBadEntryIsIgnoredWhole) {
  const QJsonObject good =
      QJsonDocument::fromJson(ConversationStore::encode(snapshotNumber(1))).object();
  struct Case {
    const char* name;
    std::function<void(QJsonObject& root, QJsonObject& lastEntry)> change;
    bool readable;
  };
  const Case cases[] = {
      {"unchanged", [](QJsonObject&, QJsonObject&) {}, true},
      {"null optionals and unknown keys",
       [](QJsonObject& r, QJsonObject& e) {
         e["contextLabel"] = QJsonValue::Null;
         e["workedSeconds"] = QJsonValue::Null;
         e["takeGroupID"] = "g1";
         r["extra"] = 1;
       },
       true},
      {"entry without toolChips", [](QJsonObject&, QJsonObject& e) { e.remove("toolChips"); },
       false},
      {"entry without role", [](QJsonObject&, QJsonObject& e) { e.remove("role"); }, false},
      {"entry without isNotice", [](QJsonObject&, QJsonObject& e) { e.remove("isNotice"); }, false},
      {"flag as text", [](QJsonObject&, QJsonObject& e) { e["isError"] = "false"; }, false},
      {"chip that is not text",
       [](QJsonObject&, QJsonObject& e) { e["toolChips"] = QJsonArray{1}; }, false},
      {"label of the wrong type", [](QJsonObject&, QJsonObject& e) { e["contextLabel"] = 3; },
       false},
      {"no wire", [](QJsonObject& r, QJsonObject&) { r.remove("wire"); }, false},
      {"wire not Base64", [](QJsonObject& r, QJsonObject&) { r["wire"] = "%%%"; }, false},
      {"savedAt with fraction",
       [](QJsonObject& r, QJsonObject&) { r["savedAt"] = "2025-01-31T17:04:05.250Z"; }, false},
      {"savedAt with offset",
       [](QJsonObject& r, QJsonObject&) { r["savedAt"] = "2025-01-31T17:04:05+01:00"; }, false},
      {"no entries", [](QJsonObject& r, QJsonObject&) { r.remove("entries"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject root = good;
    QJsonArray entries = root["entries"].toArray();
    QJsonObject last = entries.last().toObject();
    c.change(root, last);
    entries[entries.size() - 1] = last;
    if (root.contains("entries")) root["entries"] = entries;
    const auto decoded = ConversationStore::decode(QJsonDocument(root).toJson());
    EXPECT_EQ(decoded.has_value(), c.readable);
  }
  EXPECT_FALSE(ConversationStore::decode("{\"entries\":[],\"wire\":\"\",\"sav"));  // torn
}

TEST_F(ConversationStoreTest, TheNewestSaveWinsAndARemovedFileNeverComesBack) {
  for (int n = 1; n <= 200; ++n) ConversationStore::save(snapshotNumber(n), kKey);
  ConversationStore::flush();
  ASSERT_TRUE(ConversationStore::read(kKey));
  EXPECT_EQ(numberIn(*ConversationStore::read(kKey)), 200);

  for (int n = 201; n <= 260; ++n) ConversationStore::save(snapshotNumber(n, 40), kKey);
  ConversationStore::remove(kKey);  // "New conversation" while saves are still queued
  ConversationStore::flush();
  EXPECT_FALSE(QFile::exists(ConversationStore::url(kKey)));

  ConversationStore::save(snapshotNumber(300), kKey);  // a later save does write
  ConversationStore::flush();
  EXPECT_EQ(numberIn(*ConversationStore::read(kKey)), 300);
  ConversationStore::remove("never-saved");  // nothing to remove: ignored
}

// The child's side: saves numbered snapshots until it is killed, reporting
// each one that has reached the disk.
TEST(ConversationStoreChild, DISABLED_Run) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP();
  ConversationStore::testing::useFolder(folder);
  std::fputs("READY\n", stdout);
  std::fflush(stdout);
  for (int n = 1;; ++n) {
    ConversationStore::save(snapshotNumber(n, 1 + n % 60), kKey);
    if (n % 3 == 0) {
      ConversationStore::flush();
      std::printf("SAVED %d\n", n);
      std::fflush(stdout);
    }
  }
}

TEST_F(ConversationStoreTest, SigkillDuringSavesLeavesAWholeFile) {
  QRandomGenerator random(20261217);
  bool anySaved = false;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFolder, dir.path());
    child.setProcessEnvironment(env);
    child.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=ConversationStoreChild.DISABLED_Run"});
    QByteArray out;
    const auto printed = [&](const char* word) {  // within a minute, on a loaded machine too
      return TestSupport::waitUntil(
          [&] {
            child.waitForReadyRead(20);
            out += child.readAllStandardOutput();
            return out.contains(word);
          },
          60'000);
    };
    ASSERT_TRUE(printed("READY"));
    // One kill at least after a save is known to be on disk.
    if (run == 0) {
      ASSERT_TRUE(printed("SAVED "));
    }
    TestSupport::pump(int(random.bounded(30, 300)));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs()));
    out += child.readAllStandardOutput();
    // Each child numbers its saves from 1 again, over the last child's file,
    // so only this child's reports bound what is on disk.
    int lastSaved = 0;
    const qsizetype at = out.lastIndexOf("SAVED ");
    if (at >= 0) lastSaved = out.mid(at + 6).split('\n').first().toInt();
    anySaved = anySaved || lastSaved > 0;

    if (!QFile::exists(ConversationStore::url(kKey))) {
      ASSERT_EQ(lastSaved, 0) << "a reported save is not on disk";
      continue;  // killed before its first save
    }
    const auto onDisk = ConversationStore::read(kKey);
    ASSERT_TRUE(onDisk) << "the file is torn";
    EXPECT_GE(numberIn(*onDisk), lastSaved);
    EXPECT_EQ(onDisk->entries.size(), 1 + numberIn(*onDisk) % 60);
  }
  EXPECT_TRUE(anySaved);
}

// The child's side: queues saves of many conversations and returns at once,
// so its application object goes, and the process ends, while most are
// still waiting for the writer.
const char* const kQuitFolder = "QOR_CONVERSATION_QUIT_FOLDER";
constexpr int kQueuedAtQuit = 150;

QString quitKey(int n) { return QStringLiteral("quit-conversation-%1").arg(n); }

TEST(ConversationStoreChild, DISABLED_QueueAndQuit) {
  const QString folder = qEnvironmentVariable(kQuitFolder);
  if (folder.isEmpty()) GTEST_SKIP();
  ConversationStore::testing::useFolder(folder);
  for (int n = 0; n < kQueuedAtQuit; ++n)
    ConversationStore::save(snapshotNumber(n, 40), quitKey(n));
  std::fputs("QUEUED\n", stdout);
  std::fflush(stdout);
}

TEST_F(ConversationStoreTest, SavesQueuedWhenTheProcessEndsAreWritten) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kQuitFolder, dir.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=ConversationStoreChild.DISABLED_QueueAndQuit"});
  ASSERT_TRUE(child.waitForFinished(TestSupport::hangGuardMs()));
  const QByteArray out = child.readAll();
  ASSERT_TRUE(out.contains("QUEUED")) << out.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  int missing = 0;
  for (int n = 0; n < kQueuedAtQuit; ++n) {
    const std::optional<Snapshot> onDisk = ConversationStore::read(quitKey(n));
    if (!onDisk) {
      ++missing;
      continue;
    }
    EXPECT_EQ(*onDisk, snapshotNumber(n, 40)) << n;
  }
  EXPECT_EQ(missing, 0) << "conversations saved before the end were lost";
}

}  // namespace

TEST(ConversationStoreFiles, ConversationsAreOwnerOnlyUnderTheUsualUmask) {
  const QString key = QStringLiteral("6D3F0C8E-0000-4000-8000-000000000001");
  {
    const TestSupport::Umask usual(022);
    ConversationStore::save(snapshotNumber(1), key);
    ConversationStore::flush();
  }
  const QString file = ConversationStore::url(key);
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(TestSupport::fileMode(file), 0600u) << std::oct << TestSupport::fileMode(file);
  EXPECT_EQ(TestSupport::fileMode(ConversationStore::folder()), 0700u)
      << std::oct << TestSupport::fileMode(ConversationStore::folder());
  ConversationStore::remove(key);
}
