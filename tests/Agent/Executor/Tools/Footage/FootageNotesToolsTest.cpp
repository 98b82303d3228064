// "write_footage_notes" and "get_footage_notes": what is kept of a write, a
// write merging into the indexer's record, the overview and a file's
// notes, a stopped write and a failed one.

#include "Agent/Executor/Tools/Footage/FootageNotesTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Footage/FootageNotes.h"
#include "Platform/AtomicFile.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace tooltest;

struct NotesTools : EditToolTest {
  QTemporaryDir dir;
  MediaAsset beach = fileAsset("beach.mov");
  MediaAsset street = fileAsset("street.mov");

  MediaAsset fileAsset(const QString& name) {
    const QString path = dir.filePath(name);
    AtomicFile::write(path, name.toUtf8());
    MediaAsset m = asset("x.mov", 30);
    m.url = QUrl::fromLocalFile(path);
    m.name = name;
    return m;
  }
  void SetUp() override {
    EditToolTest::SetUp();
    ProjectState s;
    s.library = {beach, street};
    load(s);
  }
  QJsonObject write(const QJsonObject& input) { return run("write_footage_notes", input); }
  QJsonObject get(const QJsonObject& input) { return run("get_footage_notes", input); }
};

QJsonObject shot(double start, const QJsonValue& note, const QJsonValue& tags = {}) {
  QJsonObject o{{"startSec", start}, {"endSec", start + 1}};
  if (!note.isUndefined()) o.insert("note", note);
  if (!tags.isUndefined()) o.insert("tags", tags);
  return o;
}

TEST_F(NotesTools, AWriteKeepsWhatItsCapsAllow) {
  QJsonArray shots;
  for (int i = 0; i < 75; ++i)
    shots.append(i == 3 ? shot(i, QJsonValue::Undefined)
                        : shot(i, QStringLiteral("shot %1").arg(i)));
  shots[0] = shot(0, QString(250, 'n'), QJsonArray{"a", "b", "c", "d", "e", "f", "g", "h", "i"});
  shots[1] = shot(1, "untagged", QJsonArray{"a", 2});
  shots[2] = shot(2, "empty tags", QJsonArray{});
  const QJsonArray quotes{QJsonObject{{"startSec", 1}, {"endSec", 2}, {"text", QString(400, 'q')}},
                          QJsonObject{{"startSec", 1}, {"text", "no end"}}};
  const QJsonObject out = write({{"mediaId", idOf(beach.id)},
                                 {"summary", QString(1000, 's')},
                                 {"shots", shots},
                                 {"quotes", quotes}});
  // Sixty entries looked at, the one without a note dropped.
  EXPECT_EQ(out, (QJsonObject{{"ok", true},
                              {"mediaId", idOf(beach.id)},
                              {"shots", 59},
                              {"quotes", 1},
                              {"note", FootageNotesTools::kSavedNote}}));
  EXPECT_EQ(FootageNotesTools::kSavedNote,
            "Saved. These notes persist across runs \u2014 anyone editing this footage later "
            "starts from them.");

  const QJsonObject read = get({{"mediaId", idOf(beach.id)}});
  EXPECT_EQ(read["summary"].toString(), QString(600, 's'));
  const QJsonArray stored = read["shots"].toArray();
  ASSERT_EQ(stored.size(), 59);
  EXPECT_EQ(stored.at(0)["note"].toString(), QString(200, 'n'));
  EXPECT_EQ(stored.at(0)["tags"].toArray(), (QJsonArray{"a", "b", "c", "d", "e", "f"}));
  EXPECT_FALSE(stored.at(1).toObject().contains("tags"));
  EXPECT_FALSE(stored.at(2).toObject().contains("tags"));
  EXPECT_EQ(stored.last()["note"].toString(), "shot 59");
  EXPECT_EQ(read["quotes"].toArray().at(0)["text"].toString(), QString(300, 'q'));
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(NotesTools, InputErrors) {
  struct Case {
    const char* tool;
    QJsonObject input;
    QString error;
  };
  const QList<Case> cases{
      {"write_footage_notes", {{"summary", "x"}}, "No library asset with that id"},
      {"write_footage_notes",
       {{"mediaId", idOf(beach.id).toLower()}, {"summary", "x"}},
       "No library asset with that id"},
      {"write_footage_notes", {{"mediaId", idOf(beach.id)}}, "summary required"},
      {"write_footage_notes", {{"mediaId", idOf(beach.id)}, {"summary", ""}}, "summary required"},
      {"get_footage_notes", {}, "mediaId (or all: true) required"},
      {"get_footage_notes", {{"mediaId", "NOPE"}}, "mediaId (or all: true) required"},
      {"get_footage_notes",
       {{"all", false}, {"mediaId", idOf(street.id)}},
       "No notes for street.mov yet \u2014 survey it and write_footage_notes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.input).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(run(c.tool, c.input), (QJsonObject{{"error", c.error}}));
  }
  // Blanks are content.
  EXPECT_TRUE(write({{"mediaId", idOf(beach.id)}, {"summary", "   "}})["ok"].toBool());
}

TEST_F(NotesTools, AWriteMergesIntoTheIndexersRecord) {
  FootageNotes::Intelligence indexed;
  indexed.summary = "Waves at dusk";
  indexed.editingPriority = 5;
  FootageNotes::attach(indexed, beach.url);

  ASSERT_TRUE(write({{"mediaId", idOf(beach.id)},
                     {"summary", "Surfers"},
                     {"shots", QJsonArray{shot(4, "a wave")}}})["ok"]
                  .toBool());
  // A second write without shots keeps them.
  ASSERT_TRUE(write({{"mediaId", idOf(beach.id)}, {"summary", "Surfers at dusk"}})["ok"].toBool());
  const std::optional<FootageNotes::Notes> notes = FootageNotes::read(beach.url);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->summary, "Surfers at dusk");
  EXPECT_EQ(notes->shots.size(), 1);
  ASSERT_TRUE(notes->intelligence);
  EXPECT_EQ(notes->intelligence->editingPriority, 5);
  EXPECT_TRUE(get({{"mediaId", idOf(beach.id)}}).contains("intelligence"));
}

TEST_F(NotesTools, TheOverviewListsNotedFilesInLibraryOrder) {
  EXPECT_EQ(get({{"all", true}}),
            (QJsonObject{{"noted", QJsonArray{}},
                         {"note",
                          "No footage notes yet \u2014 surveys should write them with "
                          "write_footage_notes."}}));
  write({{"mediaId", idOf(street.id)},
         {"summary", "Traffic"},
         {"shots", QJsonArray{shot(1, "bus")}}});
  write({{"mediaId", idOf(beach.id)}, {"summary", "Waves"}});
  // "all" wins over a mediaId.
  const QJsonObject overview = get({{"all", true}, {"mediaId", idOf(street.id)}});
  EXPECT_EQ(overview["note"].toString(), "Full notes per file via get_footage_notes {mediaId}.");
  const QJsonArray rows = overview["noted"].toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).toObject(), (QJsonObject{{"mediaId", idOf(beach.id)},
                                                {"name", "beach.mov"},
                                                {"summary", "Waves"},
                                                {"shots", 0},
                                                {"quotes", 0}}));
  EXPECT_EQ(rows.at(1)["shots"].toInt(), 1);
}

TEST_F(NotesTools, AStoppedWriteLeavesTheFileAndAFailedOneSaysSo) {
  ASSERT_TRUE(write({{"mediaId", idOf(beach.id)}, {"summary", "Kept"}})["ok"].toBool());
  {
    auto stopped = std::make_shared<CancelSignal>();
    stopped->cancel();
    const ToolCallCancel::Scope scope(stopped);
    write({{"mediaId", idOf(beach.id)}, {"summary", "Lost"}});
  }
  EXPECT_EQ(FootageNotes::read(beach.url)->summary, "Kept");

  // A file where the notes folder belongs: no notes can be written.
  const QString folder = FootageNotes::directory();
  ASSERT_TRUE(QDir().rename(folder, folder + ".aside"));
  ASSERT_TRUE(AtomicFile::write(folder, "not a folder").ok());
  const QJsonObject failed = write({{"mediaId", idOf(street.id)}, {"summary", "x"}});
  QFile::remove(folder);
  ASSERT_TRUE(QDir().rename(folder + ".aside", folder));
  EXPECT_EQ(failed["cause"].toString(), "write_failed");
  EXPECT_EQ(failed["error"].toString(),
            "Couldn't save the notes of \"street.mov\": not a directory.");
  EXPECT_FALSE(failed.contains("ok"));
}

}  // namespace
