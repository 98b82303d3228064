// The learned-voice registry: registering and replacing voices, recording
// samples, forgetting everything, reading a catalogue entry by entry, keeping
// an unreadable one aside, and the written form of the file.

#include "Engine/Generation/VoiceRegistry.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

struct VoiceRegistryTest : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<VoiceRegistry> registry;
  QStringList logged;

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    registry = std::make_unique<VoiceRegistry>(folder.path());
    Log::setSink([this](const QString& line) { logged.append(line); });
  }
  void TearDown() override { Log::setSink(nullptr); }

  QString path(const QString& name) const { return folder.filePath(name); }
  QByteArray bytes(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void put(const QString& name, const QByteArray& data) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  }
  // What a registry reading the file now sees.
  QStringList voiceIdsOnDisk() const {
    QStringList out;
    const VoiceRegistry onDisk(folder.path());  // entries() refers into it
    for (const GlobalVoice& v : onDisk.entries()) out.append(v.voiceId);
    return out;
  }
  static QStringList voiceIds(const QList<GlobalVoice>& voices) {
    QStringList out;
    for (const GlobalVoice& v : voices) out.append(v.voiceId);
    return out;
  }
  static GlobalVoice voice(const QString& voiceId, const QString& name = "Your voice") {
    GlobalVoice v;
    v.name = name;
    v.voiceId = voiceId;
    return v;
  }
};

// An entry as the file holds it, with `createdAt` and one key replaced or
// dropped.
QByteArray entryText(const char* voiceId, const char* createdAt = "2025-03-01T09:30:00Z",
                     const char* extra = R"("sampleFiles": [], )") {
  return QStringLiteral(R"({%1"createdAt": "%2", "id": "6B1F3C1E-8E5A-4C36-9C0B-2D7D5A4E9F10",
      "name": "Voice %3", "sampleSeconds": 12.5, "sourceNames": ["talk.mov"], "voiceId": "%3"})")
      .arg(QString::fromLatin1(extra), QString::fromLatin1(createdAt), QString::fromLatin1(voiceId))
      .toUtf8();
}

TEST_F(VoiceRegistryTest, TheNewestVoiceComesFirstAndReplacesItsVoiceId) {
  EXPECT_TRUE(registry->entries().isEmpty());
  EXPECT_FALSE(registry->yourVoice());
  QSignalSpy changed(registry.get(), &VoiceRegistry::changed);

  const GlobalVoice a = voice("voice-a");
  ASSERT_TRUE(registry->registerVoice(a));
  ASSERT_TRUE(registry->registerVoice(voice("voice-b")));
  EXPECT_EQ(registry->yourVoice()->voiceId, "voice-b");
  EXPECT_EQ(voiceIdsOnDisk(), (QStringList{"voice-b", "voice-a"}));

  // A again, with a new id: the old A entry goes and A is first.
  const GlobalVoice again = voice("voice-a", "Studio voice");
  ASSERT_NE(again.id, a.id);
  ASSERT_TRUE(registry->registerVoice(again));
  EXPECT_EQ(voiceIds(registry->entries()), (QStringList{"voice-a", "voice-b"}));
  EXPECT_EQ(registry->yourVoice()->id, again.id);
  EXPECT_EQ(VoiceRegistry(folder.path()).entries(), registry->entries());
  EXPECT_EQ(changed.count(), 3);

  // Two entries sharing a voice id both go.
  put(VoiceRegistry::kCatalogueName,
      "[" + entryText("dup") + "," + entryText("keep") + "," + entryText("dup") + "]");
  ASSERT_TRUE(registry->registerVoice(voice("dup")));
  EXPECT_EQ(voiceIdsOnDisk(), (QStringList{"dup", "keep"}));
}

TEST_F(VoiceRegistryTest, SamplesGrowTheirEntryAndAnUnknownIdWritesNothing) {
  // No catalogue: nothing to add to, no file made.
  EXPECT_FALSE(registry->recordSample("voice-a", 3, "/x/sample-1.m4a", "talk.mov"));
  EXPECT_FALSE(QFile::exists(registry->cataloguePath()));

  ASSERT_TRUE(registry->registerVoice(voice("voice-a")));
  ASSERT_TRUE(registry->registerVoice(voice("voice-b")));
  const QString kept = registry->samplesDirectory() + "/sample-1734652800.m4a";
  ASSERT_TRUE(registry->recordSample("voice-a", 30.5, kept, "talk.mov"));
  ASSERT_TRUE(registry->recordSample("voice-a", 12, "sample-1734652900.m4a", "talk.mov"));

  const QList<GlobalVoice> read = VoiceRegistry(folder.path()).entries();
  ASSERT_EQ(voiceIds(read), (QStringList{"voice-b", "voice-a"}));  // A keeps its place
  EXPECT_DOUBLE_EQ(read[1].sampleSeconds, 42.5);
  EXPECT_EQ(read[1].sampleFiles, (QStringList{"sample-1734652800.m4a", "sample-1734652900.m4a"}));
  EXPECT_EQ(read[1].sourceNames, (QStringList{"talk.mov", "talk.mov"}));
  EXPECT_EQ(read, registry->entries());

  const QByteArray before = bytes(VoiceRegistry::kCatalogueName);
  QSignalSpy changed(registry.get(), &VoiceRegistry::changed);
  EXPECT_FALSE(registry->recordSample("voice-c", 5, kept, "other.mov"));
  EXPECT_EQ(bytes(VoiceRegistry::kCatalogueName), before);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(VoiceRegistryTest, RemoveAllEmptiesTheCatalogueAndTheSamplesFolder) {
  ASSERT_TRUE(registry->registerVoice(voice("voice-a")));
  const QString samples = registry->samplesDirectory();
  for (const char* name : {"sample-1.m4a", "sample-2.m4a", ".partial"}) {
    QFile f(samples + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(samples).mkpath("nested/deeper"));
  put(VoiceRegistry::kSetAsideName, "[{\"voiceId\": \"old\"}]");
  QSignalSpy changed(registry.get(), &VoiceRegistry::changed);

  EXPECT_TRUE(registry->removeAll());
  EXPECT_EQ(bytes(VoiceRegistry::kCatalogueName).trimmed(), "[]");
  EXPECT_TRUE(QFileInfo(samples).isDir());
  EXPECT_TRUE(QDir(samples).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFile::exists(registry->setAsidePath()));  // it named learned voices too
  EXPECT_FALSE(registry->yourVoice());
  EXPECT_TRUE(voiceIdsOnDisk().isEmpty());
  EXPECT_EQ(changed.count(), 1);
}

// Revoking consent forgets the voices but withdraws their ids for good: a
// registry of a later run still refuses them, until the same voice is
// learned again after a new yes.
TEST_F(VoiceRegistryTest, RemoveAllWithdrawsTheVoicesItForgets) {
  ASSERT_TRUE(registry->registerVoice(voice("voice-a")));
  ASSERT_TRUE(registry->registerVoice(voice("voice-b")));
  put(VoiceRegistry::kSetAsideName, "[{\"voiceId\": \"old\", \"name\": 3}]");
  EXPECT_TRUE(registry->withdrawn().isEmpty());
  EXPECT_FALSE(registry->isWithdrawn("voice-a"));

  EXPECT_TRUE(registry->removeAll());
  EXPECT_EQ(registry->withdrawn(), (QStringList{"voice-b", "voice-a", "old"}));
  EXPECT_TRUE(registry->isWithdrawn("voice-a"));
  EXPECT_FALSE(registry->isWithdrawn("someone-else"));
  EXPECT_FALSE(registry->isWithdrawn(""));
  EXPECT_TRUE(VoiceRegistry(folder.path()).isWithdrawn("old"));  // on disk
  // A second revoke with nothing learned keeps the list.
  EXPECT_TRUE(registry->removeAll());
  EXPECT_EQ(VoiceRegistry(folder.path()).withdrawn(), (QStringList{"voice-b", "voice-a", "old"}));

  ASSERT_TRUE(registry->registerVoice(voice("voice-a")));
  EXPECT_FALSE(registry->isWithdrawn("voice-a"));
  EXPECT_EQ(VoiceRegistry(folder.path()).withdrawn(), (QStringList{"voice-b", "old"}));

  // A list that is not JSON reads as empty and is replaced at the next revoke.
  put(VoiceRegistry::kWithdrawnName, "not json");
  registry->reload();
  EXPECT_TRUE(registry->withdrawn().isEmpty());
  EXPECT_TRUE(registry->removeAll());
  EXPECT_EQ(VoiceRegistry(folder.path()).withdrawn(), QStringList{"voice-a"});

  EXPECT_EQ(VoiceRegistry::withdrawnText("Sam"),
            "Consent to voice cloning was withdrawn in Settings, so the cloned voice \"Sam\" "
            "can't speak any more.");
  EXPECT_EQ(VoiceRegistry::withdrawnText(),
            "Consent to voice cloning was withdrawn in Settings, so this cloned voice can't speak "
            "any more.");
}

TEST_F(VoiceRegistryTest, TheCatalogueReadsEntryByEntry) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList read;
    bool logged;
  };
  const Case cases[] = {
      {"no file", {}, {}, false},
      {"an empty array", "[]", {}, false},
      {"one entry lacks sampleFiles",
       "[" + entryText("a") + "," + entryText("b", "2025-03-01T09:30:00Z", "") + "," +
           entryText("c") + "]",
       {"a", "c"},
       true},
      {"a wrong type",
       "[" + entryText("a", "2025-03-01T09:30:00Z", R"("sampleFiles": [1], )") + "," +
           entryText("b") + "]",
       {"b"},
       true},
      {"not an object", "[7, " + entryText("b") + "]", {"b"}, true},
      {"fractional seconds read",
       "[" + entryText("a", "2025-03-01T09:30:00.250Z") + "]",
       {"a"},
       false},
      {"an offset reads", "[" + entryText("a", "2025-03-01T10:30:00+01:00") + "]", {"a"}, false},
      {"a date without a zone does not",
       "[" + entryText("a", "2025-03-01T09:30:00") + "," + entryText("b") + "]",
       {"b"},
       true},
      {"a date past the year 9999 in UTC does not",
       "[" + entryText("a", "9999-12-31T23:59:59-01:00") + "," + entryText("b") + "]",
       {"b"},
       true},
      {"unknown keys are ignored",
       "[" + entryText("a", "2025-03-01T09:30:00Z", R"("sampleFiles": [], "mood": 3, )") + "]",
       {"a"},
       false},
      {"not JSON", "[{\"id\":", {}, true},
      {"not an array", "{\"voices\": []}", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path(VoiceRegistry::kCatalogueName));
    if (!c.file.isNull()) put(VoiceRegistry::kCatalogueName, c.file);
    logged.clear();
    const QList<GlobalVoice> read = VoiceRegistry(folder.path()).entries();
    EXPECT_EQ(voiceIds(read), c.read);
    EXPECT_EQ(!logged.isEmpty(), c.logged) << logged.join('\n').toStdString();
    for (const GlobalVoice& v : read)
      EXPECT_EQ(v.createdAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
  }
}

TEST_F(VoiceRegistryTest, AnUnreadableCatalogueIsKeptAsideBeforeItIsReplaced) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList after;  // the voice ids written by registering "new"
  };
  const Case cases[] = {
      {"undecodable", "voices: \xff garbage", {"new"}},
      {"one entry skipped",
       "[" + entryText("a") + "," + entryText("b", "yesterday") + "]",
       {"new", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path(VoiceRegistry::kSetAsideName));
    put(VoiceRegistry::kCatalogueName, c.file);
    VoiceRegistry r(folder.path());
    // Recording a sample finds no entry to grow and touches nothing.
    EXPECT_FALSE(r.recordSample("b", 3, "sample-9.m4a", "talk.mov"));
    EXPECT_EQ(bytes(VoiceRegistry::kCatalogueName), c.file);
    EXPECT_FALSE(QFile::exists(r.setAsidePath()));

    ASSERT_TRUE(r.registerVoice(voice("new")));
    EXPECT_EQ(bytes(VoiceRegistry::kSetAsideName), c.file);
    EXPECT_EQ(voiceIdsOnDisk(), c.after);
  }
}

TEST_F(VoiceRegistryTest, ACatalogueThatCannotBeKeptAsideIsNotRewritten) {
  const QByteArray damaged = "[{\"id\": ";
  put(VoiceRegistry::kCatalogueName, damaged);
  ASSERT_TRUE(
      QDir(folder.path()).mkdir(VoiceRegistry::kSetAsideName));  // a folder is never replaced
  QSignalSpy changed(registry.get(), &VoiceRegistry::changed);
  EXPECT_FALSE(registry->registerVoice(voice("new")));
  EXPECT_EQ(bytes(VoiceRegistry::kCatalogueName), damaged);
  EXPECT_TRUE(registry->entries().isEmpty());
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(VoiceRegistryTest, TheFileIsIndentedWithSortedKeysAndWholeSecondDates) {
  GlobalVoice v = voice("el-7f3a", "Your voice");
  v.id = QUuid::fromString(QStringLiteral("6b1f3c1e-8e5a-4c36-9c0b-2d7d5a4e9f10"));
  v.createdAt = QDateTime(QDate(2025, 3, 1), QTime(10, 30, 0, 250), Qt::OffsetFromUTC, 3600);
  v.sourceNames = {"talk.mov"};
  v.sampleSeconds = 61.25;
  v.sampleFiles = {"sample-1740821400.m4a"};
  ASSERT_TRUE(registry->registerVoice(v));
  EXPECT_EQ(QString::fromUtf8(bytes(VoiceRegistry::kCatalogueName)), QStringLiteral(R"([
    {
        "createdAt": "2025-03-01T09:30:00Z",
        "id": "6B1F3C1E-8E5A-4C36-9C0B-2D7D5A4E9F10",
        "name": "Your voice",
        "sampleFiles": [
            "sample-1740821400.m4a"
        ],
        "sampleSeconds": 61.25,
        "sourceNames": [
            "talk.mov"
        ],
        "voiceId": "el-7f3a"
    }
]
)"));
  // What is held equals what a fresh read gives.
  EXPECT_EQ(registry->entries(), VoiceRegistry(folder.path()).entries());
}

}  // namespace
