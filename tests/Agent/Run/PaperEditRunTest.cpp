// A scripted agent run looks for a moment with "find_moments", then builds
// a paper edit of three beats with "assemble_from_story", through the
// session's own executor and its real tools: a library clip with a cached
// transcript, and an attached card of clips made by ffmpeg that were never
// imported. The beats are found by a file name on the card and by words in
// the cached transcript; the card's files are imported into the library,
// three clips land (two back to back on V1, one b-roll on V2 over the
// second), and each placement is one undo step.
//
// The shared source indexer is made with the stand-in encoders, so the test
// runs in a child of this binary, where nothing else has made it yet; the
// child's home folder is a temporary one, where the card is made.

#include "Agent/Run/RunFixture.h"
#include "Engine/Footage/SourceLook.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AtomicFile.h"
#include "support/IndexerChildRun.h"
#include "support/ModelRequests.h"
#include "support/RecordBuilders.h"
#include "support/VisualFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace paperrun {

class PaperEditRun : public RunFixture {
 protected:
  static bool isChild() { return IndexerChildRun::isChild("QOR_PAPER_RUN_CHILD"); }
  void runInChild(const char* name) {
    IndexerChildRun::runInChild("PaperEditRun", name, "QOR_PAPER_RUN_CHILD");
  }
  static void prepareIndexer() { IndexerChildRun::prepareIndexer(); }

  // A clip of `seconds` in one colour.
  static QUrl makeClip(const QString& path, const char* colour, int seconds) {
    EXPECT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i",
         QStringLiteral("color=c=%1:size=64x36:rate=10:duration=%2").arg(colour).arg(seconds),
         "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
    return QUrl::fromLocalFile(path);
  }

  static void cacheWords(const QUrl& file, const QList<TranscriptWord>& words) {
    Transcript t;
    t.words = words;
    QStringList text;
    for (const TranscriptWord& w : words) text.append(w.text);
    t.text = text.join(u' ');
    ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(file), t.encoded()).ok());
  }
};

TEST_F(PaperEditRun, ThreeBeatsFromTheLibraryAndAnAttachedCard) {
  if (!isChild()) {
    runInChild("ThreeBeatsFromTheLibraryAndAnAttachedCard");
    return;
  }
  prepareIndexer();
  QTemporaryDir footage(QDir::homePath() + QStringLiteral("/footage-XXXXXX"));
  ASSERT_TRUE(footage.isValid());
  const QDir root(footage.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("CARD")));
  const QString card = root.filePath(QStringLiteral("CARD"));
  const QUrl interview = makeClip(root.filePath(QStringLiteral("interview.mp4")), "gray", 12);
  const QUrl harbour = makeClip(card + QStringLiteral("/Harbour_dawn.mp4"), "blue", 4);
  const QUrl street = makeClip(card + QStringLiteral("/City_street.mp4"), "green", 4);
  makeClip(card + QStringLiteral("/C0003.mp4"), "red", 4);
  cacheWords(interview, {{"Hello", 0.2, 0.6, std::nullopt},
                         {"we", 9.0, 9.3, std::nullopt},
                         {"launch", 9.4, 9.9, std::nullopt},
                         {"the", 10.0, 10.2, std::nullopt},
                         {"boat", 10.3, 11.0, std::nullopt}});
  cacheWords(street, {{"traffic", 0.5, 1.0, std::nullopt}});

  ProjectState project;
  project.library = {RecordBuilders::mediaAsset(interview, 12, true, false, "interview.mp4")};
  MediaSource source;
  source.kind = MediaSource::Kind::volume;
  source.name = QStringLiteral("CARD");
  source.path = card;
  project.sources = {source};
  store.load(project);

  const QJsonArray beats{
      QJsonObject{{"intent", "harbour at dawn"}, {"seconds", 2}},
      QJsonObject{{"intent", "the launch"}, {"said", "we launch the boat"}, {"seconds", 2}},
      QJsonObject{{"intent", "city street"}, {"seconds", 2}, {"track", 1}}};
  // The model looks first, then builds the story, then says so.
  QHash<QString, QJsonObject> results;
  backend.setHandler(ModelScript::kRoute, [&](const StandInBackend::Request& r) {
    const QJsonObject body = r.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    QList<QJsonObject> blocks;
    if (!results.contains("find"))
      blocks = {ModelScript::toolUse("find", "find_moments", {{"query", "harbour at dawn"}})};
    else if (!results.contains("story"))
      blocks = {ModelScript::toolUse("story", "assemble_from_story",
                                     {{"beats", beats}, {"atSeconds", 0}})};
    else
      blocks = {ModelScript::text("The paper edit is on the timeline.")};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  run("Make a short piece: the harbour at dawn, the launch, then the city.");
  EXPECT_EQ(reportedOutcome(), "finished");

  // find_moments sees the card's file by its name, not yet in the library.
  const QJsonObject found = results.value("find");
  const QJsonArray moments = found.value("moments").toArray();
  ASSERT_FALSE(moments.isEmpty()) << QJsonDocument(found).toJson().toStdString();
  EXPECT_EQ(moments[0].toObject().value("name").toString(), "Harbour_dawn.mp4");
  EXPECT_EQ(moments[0].toObject().value("source").toString(), "CARD");
  EXPECT_TRUE(moments[0].toObject().value("mediaId").isNull());

  const QJsonObject story = results.value("story");
  ASSERT_TRUE(story.value("ok").toBool()) << QJsonDocument(story).toJson().toStdString();
  const QJsonArray placed = story.value("placed").toArray();
  ASSERT_EQ(placed.size(), 3) << QJsonDocument(story).toJson().toStdString();
  EXPECT_EQ(story.value("missed").toArray(), QJsonArray{});
  EXPECT_EQ(placed[0].toObject().value("name").toString(), "Harbour_dawn");
  EXPECT_EQ(placed[1].toObject().value("name").toString(), "interview.mp4");
  EXPECT_EQ(placed[1].toObject().value("said").toString(), "we launch the boat");
  EXPECT_EQ(placed[1].toObject().value("sourceStartSec").toDouble(), 9);
  EXPECT_EQ(placed[2].toObject().value("name").toString(), "City_street");

  // The card's two files were imported; the library clip was not again.
  const ProjectState& after = store.state();
  QList<QUrl> library;
  for (const MediaAsset& a : after.library) library.append(a.url);
  EXPECT_EQ(library, (QList<QUrl>{interview, harbour, street}));

  // Three clips: two back to back on V1, the b-roll on V2 over the second.
  struct Landed {
    QUrl file;
    qint64 track;
    double start;
    double end;
    bool operator==(const Landed&) const = default;
  };
  QList<Landed> clips;
  for (const VideoClip& c : after.clips)
    clips.append({c.sourceURL, c.track, c.timelineStart, c.timelineEnd()});
  EXPECT_EQ(clips, (QList<Landed>{{harbour, 0, 0, 2}, {interview, 0, 2, 4}, {street, 1, 2, 4}}));

  // One undo per placement: walking the history back, exactly three steps
  // take clips away, one clip each (the imports' steps take none).
  int placements = 0;
  while (!store.undoStack().isEmpty()) {
    const qsizetype before = store.state().clips.size();
    store.undo();
    const qsizetype taken = before - store.state().clips.size();
    EXPECT_TRUE(taken == 0 || taken == 1) << taken;
    placements += int(taken);
  }
  EXPECT_EQ(placements, 3);
  EXPECT_TRUE(store.state().clips.isEmpty());
}

}  // namespace paperrun
