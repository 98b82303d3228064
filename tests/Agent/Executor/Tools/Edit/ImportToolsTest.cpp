// "import_media" and "import_from_url" on files made with ffmpeg, in a home
// folder of the test's own, and a loopback server for links.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Edit/ImportTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Project/ProjectStore.h"
#include "support/AgentTestSupport.h"
#include "support/MediaFiles.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImportTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = new QTemporaryDir;
    const QString d = fixtures_->path();
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", d + "/tone.wav"}));
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=0.5", "-f", "lavfi", "-i",
         "sine=duration=0.5", "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", d + "/talk.mp4"}));
  }
  static void TearDownTestSuite() { delete fixtures_; }

  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
  }
  void TearDown() override { qputenv("HOME", savedHome_); }

  // `count` copies of the tone in home/<folder>.
  QString tones(const QString& folder, int count) {
    const QString path = home_.filePath(folder);
    QDir().mkpath(path);
    for (int i = 0; i < count; ++i)
      EXPECT_TRUE(QFile::copy(fixtures_->filePath("tone.wav"),
                              path + QStringLiteral("/t%1.wav").arg(i, 3, 10, QLatin1Char('0'))));
    return path;
  }

  // The context of a call: the store, and the download settings as the
  // test has set them.
  ToolContext context() {
    auto services = std::make_shared<ToolServices>(*ToolServices::defaults());
    services->importDownloads = std::make_shared<const RemoteMedia::Options>(downloads_);
    return ToolContext{.store = &store_, .services = std::move(services)};
  }
  QJsonObject run(const QString& tool, const QJsonObject& input) {
    return AgentTestSupport::await(ToolDispatch::run(context(), tool, input), 60000)
        .json.toObject();
  }

  static QTemporaryDir* fixtures_;
  QTemporaryDir home_;
  QByteArray savedHome_;
  ProjectStore store_;
  RemoteMedia::Options downloads_;
};
QTemporaryDir* ImportTool::fixtures_ = nullptr;

TEST_F(ImportTool, SixtyFilesListFiftyAndStayInTheLibrary) {
  tones("card", 60);
  const auto out = run("import_media", {{"path", "~/card"}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("importedCount").toInt(), 60);
  EXPECT_EQ(out.value("imported").toArray().size(), 50);
  EXPECT_EQ(out.value("importedNote").toString(),
            "Showing 50 of 60 — get_media_library pages through the rest.");
  EXPECT_EQ(out.value("foldersWalked").toInt(), 1);
  EXPECT_TRUE(out.value("note").toString().startsWith("LIBRARY ONLY"));
  EXPECT_FALSE(out.contains("placedOnTimeline"));
  EXPECT_EQ(store_.state().library.size(), 60);
  EXPECT_TRUE(store_.state().audio.isEmpty());
  const QJsonObject first = out.value("imported").toArray().first().toObject();
  EXPECT_EQ(first.value("name").toString(), "t000");
  EXPECT_DOUBLE_EQ(first.value("durationSeconds").toDouble(), 0.3);
}

// The model learns which files were refused and why.
TEST_F(ImportTool, RefusedFilesAreNamedWithTheirReason) {
  const QString folder = tones("mixed", 2);
  QFile junk(folder + "/broken.mp4");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(2048, 'x'));
  junk.close();
  const auto out = run("import_media", {{"path", folder}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("importedCount").toInt(), 2);
  EXPECT_EQ(out.value("unreadable").toInt(), 1);
  EXPECT_EQ(out.value("unreadableReasons").toArray(),
            QJsonArray{"\"broken.mp4\" is not a picture, sound or movie file that can be read."});
}

// A movie imported although its first 2 s do not decode: the model is told.
TEST_F(ImportTool, ADamagedOpeningIsNamed) {
  const QString folder = home_.filePath("damaged");
  QDir().mkpath(folder);
  const QString movie = folder + "/late.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-g", "50",
                                      "-sc_threshold", "0", "-pix_fmt", "yuv420p", movie}));
  ASSERT_TRUE(TestSupport::zeroPictures(movie, 50));
  const auto out = run("import_media", {{"path", folder}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("damagedOpenings").toArray(),
            QJsonArray{"the first 2 s of late.mp4 don't decode"});
}

// What the window's notice says of HDR pictures and of sound beyond the
// first track, the model is told too.
TEST_F(ImportTool, HdrAndOtherSoundTracksAreSaid) {
  const QString folder = home_.filePath("shoot");
  QDir().mkpath(folder);
  ASSERT_TRUE(MediaFiles::hdrMovie(folder + "/sunset.mp4", "smpte2084"));
  ASSERT_TRUE(MediaFiles::twoSoundTrackMovie(folder + "/interview.mov"));
  const auto out = run("import_media", {{"path", folder}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("hdr").toArray(), QJsonArray{"sunset.mp4"});
  EXPECT_EQ(out.value("hdrNote").toString(),
            "sunset.mp4 is HDR footage: qor shows and exports it in SDR.");
  EXPECT_EQ(out.value("soundTracks").toArray(),
            QJsonArray{"interview.mov has 2 sound tracks; qor uses the first."});
  // One file's tracks alone say nothing.
  QDir().mkpath(home_.filePath("solo"));
  ASSERT_TRUE(QFile::copy(fixtures_->filePath("talk.mp4"), home_.filePath("solo/talk.mp4")));
  const auto talk = run("import_media", {{"path", home_.filePath("solo/talk.mp4")}});
  ASSERT_TRUE(talk.value("ok").toBool()) << QJsonDocument(talk).toJson().toStdString();
  EXPECT_FALSE(talk.contains("soundTracks"));
  EXPECT_FALSE(talk.contains("hdr"));
}

TEST_F(ImportTool, TenArePlacedElevenAreNot) {
  tones("ten", 10);
  tones("eleven", 11);
  const auto ten = run("import_media", {{"path", home_.filePath("ten")}});
  EXPECT_TRUE(ten.value("note").toString().startsWith("Imported media is already on the timeline"));
  EXPECT_EQ(ten.value("placedAudio").toArray().size(), 10);
  const auto eleven = run("import_media", {{"path", home_.filePath("eleven")}});
  EXPECT_TRUE(eleven.value("note").toString().startsWith("LIBRARY ONLY"));
  EXPECT_EQ(store_.state().audio.size(), 10);
  // Asked for, a large batch is placed all the same.
  tones("forced", 12);
  const auto forced =
      run("import_media", {{"path", home_.filePath("forced")}, {"placeOnTimeline", true}});
  EXPECT_EQ(forced.value("placedAudio").toArray().size(), 12);
}

TEST_F(ImportTool, VideoWithSoundIsListedAsALinkedPair) {
  QDir().mkpath(home_.filePath("one"));
  ASSERT_TRUE(QFile::copy(fixtures_->filePath("talk.mp4"), home_.filePath("one/talk.mp4")));
  const auto out = run("import_media", {{"path", home_.filePath("one/talk.mp4")}});
  const auto placed = out.value("placedOnTimeline").toArray();
  const auto audio = out.value("placedAudio").toArray();
  ASSERT_EQ(placed.size(), 1);
  ASSERT_EQ(audio.size(), 1);
  EXPECT_EQ(placed[0].toObject().value("track").toString(), "V1");
  EXPECT_EQ(audio[0].toObject().value("track").toString(), "A1");
  EXPECT_EQ(placed[0].toObject().value("timelineStart"),
            audio[0].toObject().value("timelineStart"));
  EXPECT_EQ(out.value("imported").toArray()[0].toObject().value("resolution").toString(), "160x90");
  EXPECT_EQ(store_.state().clips.at(0).linkID, store_.state().audio.at(0).linkID);
}

TEST_F(ImportTool, ErrorsNameTheExpandedPath) {
  const QString home = home_.path();
  QDir().mkpath(home + "/docs");
  for (const char* name : {"docs/a.txt", "docs/b.txt", "notes.txt"}) {
    QFile f(home + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QDir().mkpath(home + "/empty");
  QDir().mkpath(home + "/nested/deeper");
  ASSERT_TRUE(QFile::copy(fixtures_->filePath("tone.wav"), home + "/nested/deeper/t.wav"));
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no path", {}, "path required"},
      {"nothing there", {{"path", "~/gone"}}, "No file or folder at " + home + "/gone"},
      {"empty folder", {{"path", "~/empty"}}, "No media files found at " + home + "/empty"},
      {"only documents",
       {{"path", "~/docs"}},
       "No video, audio, or images at " + home + "/docs — 2 other file(s) there."},
      {"not walked down",
       {{"path", "~/nested"}, {"recursive", false}},
       "No media files found at " + home + "/nested"},
      {"a document given directly",
       {{"path", "~/notes.txt"}},
       "Files found but none could be read as media: \"notes.txt\" is not a picture, sound or "
       "movie file that can be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("import_media", c.input).value("error").toString(), c.error);
  }
  EXPECT_TRUE(store_.undoStack().isEmpty());
}

TEST_F(ImportTool, HiddenAndOutsidePathsAreRefused) {
  const QString hidden = tones(".private", 1);
  QTemporaryDir outside(QDir::tempPath() + "/qor-outside-XXXXXX");
  ASSERT_TRUE(QFile::copy(fixtures_->filePath("tone.wav"), outside.filePath("t.wav")));
  ASSERT_FALSE(outside.path().startsWith(home_.path()));
  // A link inside home that leads outside is judged where it leads.
  ASSERT_TRUE(QFile::link(outside.path(), home_.filePath("shortcut")));

  for (const QString& path : {hidden, outside.path(), home_.filePath("shortcut")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(
        run("import_media", {{"path", path}}).value("error").toString().startsWith("Refused: "));
  }
  EXPECT_TRUE(store_.state().library.isEmpty());

  // An attached source is a place the agent may import from.
  store_.mutate([&](ProjectState& s) {
    MediaSource source;
    source.path = outside.path();
    s.sources.append(source);
  });
  EXPECT_TRUE(run("import_media", {{"path", outside.path()}}).value("ok").toBool());
}

TEST_F(ImportTool, FromUrlDownloadsAndImports) {
  StandInBackend server;
  QFile tone(fixtures_->filePath("tone.wav"));
  ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
  const QByteArray bytes = tone.readAll();
  server.enqueue("/a/tone.wav",
                 StandInBackend::Reply::text(200, bytes).withHeader("Content-Type", "audio/wav"));
  server.enqueue("/page.mp4", StandInBackend::Reply::text(200, QByteArray(2048, 'z'))
                                  .withHeader("Content-Type", "video/mp4"));
  QTemporaryDir downloads;
  downloads_.folder = downloads.path();

  // The guard whole: the loopback link is refused with its own sentence.
  const auto refused = run("import_from_url", {{"url", server.url().toString() + "/a/tone.wav"}});
  EXPECT_TRUE(refused.value("error").toString().startsWith("That link points at this computer"));
  EXPECT_EQ(run("import_from_url", {{"url", " \n "}}).value("error").toString(), "url required");
  EXPECT_EQ(run("import_from_url", {{"url", "/home/ana/a.mov"}}).value("error").toString(),
            "That isn't a URL I can fetch — it needs to start with http:// or https://.");

  downloads_.allowPrivate = [](const QUrl&) { return true; };
  const auto out = run("import_from_url", {{"url", server.url().toString() + "/a/tone.wav"},
                                           {"placeOnTimeline", false}});
  ASSERT_TRUE(out.value("ok").toBool()) << QJsonDocument(out).toJson().toStdString();
  EXPECT_EQ(out.value("name").toString(), "tone");
  EXPECT_EQ(out.value("savedTo").toString(), downloads.filePath("tone.wav"));
  EXPECT_FALSE(out.value("placedOnTimeline").toBool());
  EXPECT_TRUE(store_.state().audio.isEmpty());
  EXPECT_EQ(store_.state().library.size(), 1);

  const auto junk = run("import_from_url", {{"url", server.url().toString() + "/page.mp4"}});
  EXPECT_EQ(junk.value("error").toString(),
            "Downloaded page.mp4 but it couldn't be read as media — the link may point at a web "
            "page rather than the file itself.");
  EXPECT_FALSE(QFile::exists(downloads.filePath("page.mp4")));
}

}  // namespace

namespace {

TEST_F(ImportTool, StopEndsADownloadInFlight) {
  StandInBackend server;
  server.enqueue("/slow.mp4", StandInBackend::Reply::silent());  // a head, then nothing
  QTemporaryDir downloads;
  downloads_.folder = downloads.path();
  downloads_.allowPrivate = [](const QUrl&) { return true; };

  auto stop = std::make_shared<CancelSignal>();
  auto out = std::make_shared<std::optional<QJsonObject>>();
  auto call = [](ToolContext context, QString url,
                 std::shared_ptr<std::optional<QJsonObject>> into) -> QCoro::Task<> {
    const ToolResult r = co_await ToolDispatch::run(context, "import_from_url", {{"url", url}});
    into->emplace(r.json.toObject());
  };
  QCoro::Task<> running = [&] {
    const ToolCallCancel::Scope scope(stop);  // the body takes its call's cancel as it starts
    return call(context(), server.url().toString() + "/slow.mp4", out);
  }();
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return server.requests("/slow.mp4").size() == 1; }, 60000));
  stop->cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return out->has_value(); }, 60000));
  EXPECT_EQ((*out)->value("error").toString(), "The download was stopped; nothing was saved.");
  EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(store_.state().library.isEmpty());
}

}  // namespace
