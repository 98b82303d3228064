// Footage notes: the cache name of a file version, the tolerant reading of
// the record (strict and lenient fields), writing, and attaching an
// indexing result without losing what the notes already hold.

#include "Engine/Footage/FootageNotes.h"

#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using FootageNotes::Intelligence;
using FootageNotes::Notes;

QUrl fileWith(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
              std::optional<double> mtime = std::nullopt) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  if (mtime) {
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(*mtime * 1000), QTimeZone::utc()),
                  QFileDevice::FileModificationTime);
    f.close();
  }
  return QUrl::fromLocalFile(path);
}

void putNotesFile(const QUrl& media, const QByteArray& json) {
  QFile f(FootageNotes::cacheFile(media));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(json);
}

Notes notesOf(const QUrl& media, const QString& summary, QList<FootageNotes::Shot> shots = {},
              QList<FootageNotes::Quote> quotes = {}) {
  Notes n;
  n.path = media.toLocalFile();
  n.summary = summary;
  n.shots = std::move(shots);
  n.quotes = std::move(quotes);
  return n;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(FootageNotes, CacheNameIsTheDigestOfPathSizeAndWholeSeconds) {
  QTemporaryDir dir;
  const QUrl a = fileWith(dir, "a.mov", "12345", 1700000000.2);
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash((a.toLocalFile() + "|5|1700000000").toUtf8(),
                                                   QCryptographicHash::Sha256)
                              .toHex()) +
      ".json";
  EXPECT_EQ(QFileInfo(FootageNotes::cacheFile(a)).fileName(), expected);
  EXPECT_EQ(
      QFileInfo(FootageNotes::cacheFile(a)).absolutePath(),
      QFileInfo(TestSupport::sandboxRoot() + "/data/qor-video/footage-notes").absoluteFilePath());

  // Later in the same second: the same name; another second or size: another.
  const QString first = FootageNotes::cacheFile(a);
  fileWith(dir, "a.mov", "12345", 1700000000.9);
  EXPECT_EQ(FootageNotes::cacheFile(a), first);
  fileWith(dir, "a.mov", "12345", 1700000001.0);
  EXPECT_NE(FootageNotes::cacheFile(a), first);
  fileWith(dir, "a.mov", "123456", 1700000000.2);
  EXPECT_NE(FootageNotes::cacheFile(a), first);

  // A file that does not exist is keyed with size and time 0, and still
  // keeps notes.
  const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone.mov"));
  EXPECT_EQ(QFileInfo(FootageNotes::cacheFile(missing)).fileName(),
            QString::fromLatin1(QCryptographicHash::hash((missing.toLocalFile() + "|0|0").toUtf8(),
                                                         QCryptographicHash::Sha256)
                                    .toHex()) +
                ".json");
  FootageNotes::write(notesOf(missing, "kept"), missing);
  ASSERT_TRUE(FootageNotes::read(missing));
  EXPECT_EQ(FootageNotes::read(missing)->summary, "kept");
}

// One notes file per row, read back: whether the record reads, whether it
// holds intelligence, and one field that shows the rule.
TEST(FootageNotes, ReadingFollowsEachFieldsRule) {
  struct Case {
    const char* name;
    const char* json;
    bool reads;
    bool intelligence;
    std::function<void(const Notes&)> check;
  };
  const QDateTime before = FootageNotes::nowWhole();
  const QList<Case> cases = {
      {"defaults of a bare intelligence", R"({"intelligence":{}})", true, true,
       [&](const Notes& n) {
         EXPECT_EQ(n.intelligence->editingPriority, 3);
         EXPECT_EQ(n.intelligence->version, 1);
         EXPECT_GE(n.intelligence->indexedAt, before);
         EXPECT_GE(n.updatedAt, before);  // no "updatedAt": the time of reading
         EXPECT_TRUE(n.shots.isEmpty());
       }},
      {"numeric energy", R"({"summary":"s","intelligence":{"energy":4}})", true, false,
       [](const Notes& n) { EXPECT_EQ(n.summary, "s"); }},
      {"numeric visualStyle", R"({"intelligence":{"visualStyle":4,"energy":"high"}})", true, true,
       [](const Notes& n) {
         EXPECT_EQ(n.intelligence->visualStyle, "");
         EXPECT_EQ(n.intelligence->energy, "high");
       }},
      {"technical without focus",
       R"({"intelligence":{"technical":{"videoQuality":"good","audioQuality":"good","stability":"stable"}}})",
       true, true, [](const Notes& n) { EXPECT_FALSE(n.intelligence->technical); }},
      {"moment start as text", R"({"intelligence":{"moments":[{"start":"1"}]}})", true, false,
       [](const Notes&) {}},
      {"moment with only a start", R"({"intelligence":{"moments":[{"start":2.5}]}})", true, true,
       [](const Notes& n) {
         ASSERT_EQ(n.intelligence->moments.size(), 1);
         EXPECT_EQ(n.intelligence->moments[0],
                   (FootageNotes::Moment{2.5, 2.5, "", "medium", "explanation"}));
       }},
      {"standouts of the wrong kind", R"({"intelligence":{"standouts":"x","summary":"ok"}})", true,
       true, [](const Notes& n) { EXPECT_TRUE(n.intelligence->standouts.isEmpty()); }},
      {"priority with a fraction", R"({"intelligence":{"editingPriority":2.5}})", true, false,
       [](const Notes&) {}},
      {"shot without a note", R"({"shots":[{"startSec":0,"endSec":1}]})", false, false, {}},
      {"summary of the wrong type", R"({"summary":3})", false, false, {}},
      {"updatedAt in another form", R"({"updatedAt":"2025-03-14 09:26:53"})", false, false, {}},
      // Past year 9999 or before year 1 in UTC a date has no text to be
      // written back in, so it does not read.
      {"updatedAt past 9999 in UTC",
       R"({"updatedAt":"9999-12-31T23:59:59-01:00"})",
       false,
       false,
       {}},
      {"indexedAt before year 1 in UTC",
       R"({"intelligence":{"indexedAt":"0001-01-01T00:00:00+01:00"}})", true, false,
       [](const Notes&) {}},
      {"the last second of 9999", R"({"updatedAt":"9999-12-31T23:59:59Z"})", true, false,
       [](const Notes& n) { EXPECT_EQ(n.updatedAt.date(), QDate(9999, 12, 31)); }},
      {"intelligence that is not an object", R"({"intelligence":"x","summary":"s"})", true, false,
       [](const Notes&) {}},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QUrl media = QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(c.name)));
    putNotesFile(media, c.json);
    const std::optional<Notes> notes = FootageNotes::read(media);
    ASSERT_EQ(notes.has_value(), c.reads);
    if (!notes) continue;
    EXPECT_EQ(notes->intelligence.has_value(), c.intelligence);
    if (c.check) c.check(*notes);
  }
}

TEST(FootageNotes, AFullRecordSurvivesWritingAndReading) {
  QTemporaryDir dir;
  const QUrl media = fileWith(dir, "beach.mov", "x");
  Intelligence i;
  i.summary = "A walk on the beach.";
  i.keywords = {"beach", "walk"};
  i.moments = {{1.5, 3.25, "she laughs", "high", "reaction"}};
  i.editingPriority = 5;
  i.audioEvents = {{"speech", 0, 2, 0.9}, {"scribe:laughter", 1, 2, std::nullopt}};
  i.speakers = 2;
  i.measured = FootageNotes::Measured{-12.5, std::nullopt, 30.0, 48.2, std::nullopt};
  i.model = "m";
  i.version = 2;
  i.standouts = {{2, "the laugh"}};
  i.technical = FootageNotes::Technical{"good", "fair", "stable", "sharp"};
  i.suitableForTransition = true;
  Notes n = notesOf(media, "mine", {{0, 1, "wide", QStringList{"sea"}}, {1, 2, "close", {}}},
                    {{0.5, 1, "hello"}});
  n.intelligence = i;
  FootageNotes::write(n, media);
  EXPECT_EQ(FootageNotes::read(media), n);

  // Optional members stay out of the file when absent.
  n.intelligence.reset();
  n.shots = {{1, 2, "close", {}}};
  FootageNotes::write(n, media);
  const QJsonObject written =
      QJsonDocument::fromJson(fileBytes(FootageNotes::cacheFile(media))).object();
  EXPECT_FALSE(written.contains("intelligence"));
  EXPECT_FALSE(written["shots"].toArray()[0].toObject().contains("tags"));
  EXPECT_FALSE(fileBytes(FootageNotes::cacheFile(media)).contains('\n'));  // compact
}

TEST(FootageNotes, AttachKeepsTheAgentsNotesAndAdoptsTheModelsSummaryOnlyWhenEmpty) {
  QTemporaryDir dir;
  Intelligence result;
  result.summary = "model summary";
  result.editingPriority = 4;

  const QUrl fresh = fileWith(dir, "fresh.mov", "x");
  FootageNotes::attach(result, fresh);
  ASSERT_TRUE(FootageNotes::read(fresh));
  EXPECT_EQ(FootageNotes::read(fresh)->summary, "model summary");
  EXPECT_EQ(FootageNotes::read(fresh)->path, fresh.toLocalFile());
  EXPECT_EQ(FootageNotes::read(fresh)->intelligence, result);

  const QUrl annotated = fileWith(dir, "annotated.mov", "y");
  FootageNotes::write(notesOf(annotated, "agent summary", {{0, 1, "wide", {}}}), annotated);
  FootageNotes::attach(result, annotated);
  const Notes kept = *FootageNotes::read(annotated);
  EXPECT_EQ(kept.summary, "agent summary");
  EXPECT_EQ(kept.shots.size(), 1);
  EXPECT_EQ(kept.intelligence, result);

  const QUrl blank = fileWith(dir, "blank.mov", "z");
  FootageNotes::write(notesOf(blank, ""), blank);
  FootageNotes::attach(result, blank);
  EXPECT_EQ(FootageNotes::read(blank)->summary, "model summary");
}

// An undecodable notes file (here a shot without its note) is set aside
// before anything replaces it, so its contents can still be recovered.
TEST(FootageNotes, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  QTemporaryDir dir;
  const QUrl media = fileWith(dir, "take.mov", "x");
  const QByteArray broken =
      R"({"summary":"the agent's long notes","shots":[{"startSec":0,"endSec":1}]})";
  putNotesFile(media, broken);
  ASSERT_FALSE(FootageNotes::read(media));

  FootageNotes::attach(Intelligence{}, media);
  const QString file = FootageNotes::cacheFile(media);
  EXPECT_EQ(fileBytes(FootageNotes::unreadableFile(file)), broken);
  ASSERT_TRUE(FootageNotes::read(media));
  EXPECT_TRUE(FootageNotes::read(media)->intelligence);

  // A readable file is simply replaced.
  const QByteArray aside = fileBytes(FootageNotes::unreadableFile(file));
  FootageNotes::write(notesOf(media, "new"), media);
  EXPECT_EQ(fileBytes(FootageNotes::unreadableFile(file)), aside);
  EXPECT_EQ(FootageNotes::read(media)->summary, "new");
}

// An empty notes file is what a full disk left before writes were
// checked: no notes, and nothing to keep aside when they are written.
TEST(FootageNotes, AnEmptyFileIsNoNotesAndIsSimplyReplaced) {
  QTemporaryDir dir;
  const QUrl media = fileWith(dir, "emptied.mov", "x");
  putNotesFile(media, QByteArray());
  EXPECT_FALSE(FootageNotes::read(media));
  EXPECT_TRUE(FootageNotes::attach(Intelligence{}, media));
  ASSERT_TRUE(FootageNotes::read(media));
  EXPECT_TRUE(FootageNotes::read(media)->intelligence);
  EXPECT_FALSE(QFileInfo::exists(FootageNotes::unreadableFile(FootageNotes::cacheFile(media))));
}

// On a full disk every writer says so and the notes there stay as they were.
TEST(FootageNotes, WritesOntoAFullDiskSayWhyAndKeepTheOldNotes) {
  QTemporaryDir dir;
  const QUrl media = fileWith(dir, "clip.mov", "x");
  const QString file = FootageNotes::cacheFile(media);
  QByteArray before;
  QList<FootageNotes::Saved> saved;
  std::optional<Notes> after;
  const QString skipped = FullDisk::run(
      FootageNotes::directory(),
      [&] {
        FootageNotes::write(notesOf(media, "kept"), media);
        before = fileBytes(file);
      },
      [&] {
        Intelligence long_;
        long_.summary = QString(6000, u'n');
        saved.append(FootageNotes::write(notesOf(media, "new"), media));
        saved.append(FootageNotes::attach(long_, media));
        saved.append(FootageNotes::update(
            media, [&](std::optional<Notes>) { return notesOf(media, "changed"); }));
        after = FootageNotes::read(media);
        EXPECT_EQ(fileBytes(file), before);
      });
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
  ASSERT_FALSE(before.isEmpty());
  ASSERT_EQ(saved.size(), 3);
  for (const FootageNotes::Saved& s : saved) {
    EXPECT_FALSE(s);
    EXPECT_EQ(s.error, "Couldn't save the notes of \"clip.mov\": the disk is full.");
  }
  ASSERT_TRUE(after);
  EXPECT_EQ(after->summary, "kept");
}

// Attaches from many threads to one file: every read in between finds a
// whole record and no file is ever taken for unreadable.
TEST(FootageNotes, ConcurrentAttachesNeverLeaveAnUnreadableFile) {
  QTemporaryDir dir;
  const QUrl media = fileWith(dir, "busy.mov", "x");
  FootageNotes::write(notesOf(media, "agent"), media);
  std::atomic<int> unreadable{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        Intelligence r;
        r.editingPriority = 1 + (t + i) % 5;
        FootageNotes::attach(r, media);
        if (!FootageNotes::read(media)) ++unreadable;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(unreadable.load(), 0);
  EXPECT_FALSE(QFileInfo::exists(FootageNotes::unreadableFile(FootageNotes::cacheFile(media))));
  EXPECT_EQ(FootageNotes::read(media)->summary, "agent");
}
