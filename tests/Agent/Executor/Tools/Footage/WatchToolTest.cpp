// "watch_clip" against the stand-in model route, over a generated video
// with sound whose transcript and sound classes sit in their caches: the
// window rules, the tile count, what the frames engine sends the model and
// returns, the blank answer, and the video engine tried first (with fakes of
// the understanding service) and falling back, and a file the upload rule
// keeps on the machine.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Footage/WatchTool.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/AnthropicClient.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/SoundEvents.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationHub.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"
#include "support/UnderstandingStandIn.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace watch_tool_test {

using Reply = StandInBackend::Reply;
namespace RU = ReferenceUnderstanding;

TranscriptWord word(const QString& text, double start, double end) {
  return TranscriptWord{text, start, end, std::nullopt};
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

void cacheSounds(const QString& path, const QList<SoundEvents::Window>& windows) {
  QJsonArray array;
  for (const SoundEvents::Window& w : windows) array.append(w.toJson());
  writeFile(SoundEvents::directory() + "/" + SoundEvents::cacheKey(path) + ".json",
            QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The understanding service's fakes, put in the calls' record, and the flag
// as the test wants it, until the end of the scope.
struct VideoService {
  QList<std::tuple<QUrl, double, double>> excerpts;
  QStringList questions;
  std::optional<QString> excerptFails;
  std::optional<QString> watchFails;

  explicit VideoService(ToolServices& tools) {
    RU::setUnconfiguredThisSession(false);
    tools.reference.excerpt = [this](QUrl url, double from,
                                     double to) -> QCoro::Task<RU::Outcome<QUrl>> {
      excerpts.append({url, from, to});
      if (excerptFails) co_return RU::Failure{*excerptFails};
      co_return QUrl::fromLocalFile("/tmp/excerpt.mp4");
    };
    tools.reference.watch = [this](RU::Source source,
                                   QString question) -> QCoro::Task<RU::Outcome<RU::WatchAnswer>> {
      EXPECT_EQ(source, RU::Source::file(QUrl::fromLocalFile("/tmp/excerpt.mp4")));
      questions.append(question);
      if (watchFails) co_return RU::Failure{*watchFails};
      co_return RU::WatchAnswer{"done", "She holds the box up at 00:12.", true};
    };
  }
  ~VideoService() { RU::setUnconfiguredThisSession(true); }
};

class WatchClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    // 150 s of test picture at two frames a second over a tone.
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f",        "lavfi", "-i",      "testsrc=size=64x36:rate=2:duration=150",
         "-f",        "lavfi", "-i",      "sine=frequency=300:duration=150",
         "-shortest", "-c:v",  "libx264", "-preset",
         "ultrafast", "-g",    "4",       "-pix_fmt",
         "yuv420p",   "-c:a",  "aac",     dir_->filePath("interview.mov")}));
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    // The footage lies in the home folder, where the upload rule lets it go.
    savedHome = qgetenv("HOME");
    qputenv("HOME", dir_->path().toUtf8());
    // The frames engine unless a test brings a video service.
    RU::setUnconfiguredThisSession(true);
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    backend.setHandler(ModelScript::kRoute, [this](const StandInBackend::Request&) {
      return ModelScript::reply(answerBlocks);
    });
    progress = NotificationHub::shared().addObserver(
        "qor.agentProgress", [this](const QVariant& p) { progressLines.append(p.toString()); });

    film.name = "interview.mov";
    film.url = QUrl::fromLocalFile(dir_->filePath("interview.mov"));
    film.duration = 600;  // as the library believes; the file holds 150 s
    film.hasVideo = true;
    film.hasAudio = true;
    voiceOnly.name = "voice.m4a";
    voiceOnly.url = QUrl::fromLocalFile(dir_->filePath("voice.m4a"));
    voiceOnly.duration = 60;
    voiceOnly.hasAudio = true;
    writeFile(voiceOnly.url.toLocalFile(), "no sound can be read from this");

    Transcript t;
    t.text = "Early. The price is nine. Later words.";
    t.words = {word("Early.", 1, 2),    word("The", 11, 11.4),   word("price", 11.5, 12),
               word("is", 12.1, 12.3),  word("nine.", 12.4, 13), word("Later", 50, 50.5),
               word("words.", 50.6, 51)};
    t.events = QList<TranscriptEvent>{{"laughter", 14, 15}, {"applause", 60, 62}};
    writeFile(Transcription::cacheFile(film.url), t.encoded());
    cacheSounds(film.url.toLocalFile(), {SoundEvents::Window{10.5, 12, {{"music", 0.9}}},
                                         SoundEvents::Window{14, 15.5, {{"speech", 0.7}}},
                                         SoundEvents::Window{80, 82, {{"noise", 0.8}}}});

    clip.name = "price clip";
    clip.sourceURL = film.url;
    clip.sourceStart = 40;
    clip.sourceDuration = 30;
    clip.speed = 2;
    clip.timelineStart = 5;
    sound.name = "room tone";
    sound.sourceURL = film.url;
    sound.sourceStart = 10;
    sound.sourceDuration = 20;
    ProjectState s;
    s.library = {film, voiceOnly};
    s.clips = {clip};
    s.audio = {sound};
    store.load(s);
  }
  void TearDown() override {
    RU::setUnconfiguredThisSession(false);
    NotificationHub::shared().removeObserver(progress);
    AnthropicClient::setTiming({});
    qputenv("HOME", savedHome);
  }

  // The neighbours the calls are given.
  std::shared_ptr<ToolServices> tools = std::make_shared<ToolServices>(*ToolServices::defaults());
  ToolResult run(const QJsonObject& input) {
    return AgentTestSupport::await(
        ToolDispatch::run(ToolContext{.store = &store, .services = tools}, "watch_clip", input),
        60000);
  }
  // The evidence of an image result (from its text) or of a json result.
  static QJsonObject evidenceOf(const ToolResult& r) {
    if (!r.isImage()) return r.json.toObject().value("evidence").toObject();
    const qsizetype at = r.text.indexOf("\n\nEvidence: ");
    return QJsonDocument::fromJson(r.text.mid(at + 12).toUtf8()).object();
  }
  QList<QJsonObject> modelRequests() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(ModelScript::kRoute)) out.append(r.json());
    return out;
  }
  // The evidence lines of the last model request.
  QStringList lastLines() const {
    const QJsonArray content =
        modelRequests().last().value("messages").toArray().at(0)["content"].toArray();
    return content.last()["text"].toString().split('\n');
  }

  static QTemporaryDir* dir_;
  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  ProjectStore store;
  MediaAsset film;
  MediaAsset voiceOnly;
  VideoClip clip;
  AudioClip sound;
  QList<QJsonObject> answerBlocks{ModelScript::text("VISIBLE: a box (12.0s).\nANSWER: yes.")};
  ObserverToken progress;
  QStringList progressLines;
  QByteArray savedHome;
};
QTemporaryDir* WatchClip::dir_ = nullptr;

TEST_F(WatchClip, TheWindowIsResolvedFromTheTargetAndCappedAt120Seconds) {
  const QString filmId = uuidText(film.id);
  const QString capped =
      "Window capped at 120 s (10.0-130.0); ask again with fromSeconds for the rest.";
  const struct {
    const char* name;
    QJsonObject input;
    double from, to;
    QString file;
    QString note;
  } cases[] = {
      {"10-400 s of a 600 s file",
       {{"mediaId", filmId}, {"fromSeconds", 10}, {"toSeconds", 400}},
       10,
       130,
       "interview.mov",
       capped},
      {"a negative start becomes 0",
       {{"mediaId", filmId}, {"fromSeconds", -5}, {"toSeconds", 20}},
       0,
       20,
       "interview.mov",
       {}},
      {"an end before the start runs to the range's end, capped",
       {{"mediaId", filmId}, {"fromSeconds", 30}, {"toSeconds", 10}},
       30,
       150,
       "interview.mov",
       "Window capped at 120 s (30.0-150.0); ask again with fromSeconds for the rest."},
      {"a start past the end gives one second",
       {{"mediaId", filmId}, {"fromSeconds", 700}},
       700,
       701,
       "interview.mov",
       {}},
      {"a start at the end gives one second",
       {{"mediaId", filmId}, {"fromSeconds", 600}},
       600,
       601,
       "interview.mov",
       {}},
      {"a clip's trimmed source range, not its timeline span",
       {{"clipId", uuidText(clip.id)}},
       40,
       70,
       "price clip",
       {}},
      {"an unknown mediaId lets clipId answer",
       {{"mediaId", uuidText(QUuid::createUuid())}, {"clipId", uuidText(sound.id)}},
       10,
       30,
       "room tone",
       {}},
      {"fractional bounds keep their digits",
       {{"mediaId", filmId}, {"fromSeconds", 0.25}, {"toSeconds", 200}},
       0.25,
       120.25,
       "interview.mov",
       "Window capped at 120 s (0.25-120.25); ask again with fromSeconds for the rest."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject input = c.input;
    input.insert("question", "  what is shown?\n");
    input.insert("engine", "frames");
    const ToolResult result = run(input);
    const QJsonObject evidence = evidenceOf(result);
    EXPECT_EQ(evidence.value("from").toDouble(), c.from)
        << QJsonDocument(evidence).toJson().toStdString();
    EXPECT_EQ(evidence.value("to").toDouble(), c.to);
    EXPECT_EQ(evidence.value("file").toString(), c.file);
    EXPECT_EQ(evidence.value("note").toString(), c.note);
    EXPECT_EQ(lastLines().value(0), "Question: what is shown?");
  }

  const qsizetype asked = modelRequests().size();
  EXPECT_EQ(run({{"question", "x"}, {"mediaId", filmId.toLower()}}).json.toObject(),
            (QJsonObject{{"error", "Pass mediaId or clipId"}}));
  EXPECT_EQ(run({{"question", " \n "}, {"mediaId", filmId}}).json.toObject(),
            (QJsonObject{{"error", "question required"}}));
  EXPECT_EQ(run({{"mediaId", filmId}}).json.toObject(),
            (QJsonObject{{"error", "question required"}}));
  EXPECT_EQ(modelRequests().size(), asked);
}

TEST_F(WatchClip, TheSheetHasATileEveryThreeSecondsFromSixToTwenty) {
  const struct {
    double length;
    int tiles;
  } counts[] = {{1, 6}, {15, 6}, {20.99, 6}, {21, 7}, {45, 15}, {59.9, 19}, {60, 20}, {120, 20}};
  for (const auto& c : counts) EXPECT_EQ(WatchTool::tileCount(c.length), c.tiles) << c.length;

  // Through the real sheet of the file.
  for (const auto& [to, tiles] : {std::pair{15.0, 6}, {45.0, 15}, {120.0, 20}}) {
    SCOPED_TRACE(to);
    const ToolResult result = run({{"question", "q"},
                                   {"mediaId", uuidText(film.id)},
                                   {"fromSeconds", 0},
                                   {"toSeconds", to},
                                   {"engine", "frames"}});
    ASSERT_TRUE(result.isImage());
    EXPECT_EQ(evidenceOf(result).value("frames").toInt(), tiles);
  }
}

TEST_F(WatchClip, TheFramesEngineSendsTheEvidenceAndReturnsTheSheet) {
  answerBlocks = {ModelScript::text("  VISIBLE: a box (12.0s)."),
                  ModelScript::toolUse("t1", "capture_frame"),
                  ModelScript::text("\nANSWER: yes.\n ")};
  const ToolResult result = run({{"question", "Is the price said?"},
                                 {"mediaId", uuidText(film.id)},
                                 {"fromSeconds", 10},
                                 {"toSeconds", 40},
                                 {"engine", "FRAMES"}});
  ASSERT_EQ(modelRequests().size(), 1);
  const QJsonObject request = modelRequests().first();
  EXPECT_EQ(request["model"].toString(), "claude-sonnet-5");
  EXPECT_EQ(request["tools"].toArray(), QJsonArray());
  EXPECT_EQ(request["output_config"].toObject(), (QJsonObject{{"effort", "low"}}));
  EXPECT_EQ(request["system"].toArray().at(0)["text"].toString(), WatchTool::framesPrompt());
  EXPECT_EQ(WatchTool::framesPrompt().size(), 1196);
  const QJsonArray messages = request["messages"].toArray();
  ASSERT_EQ(messages.size(), 1);
  const QJsonArray content = messages[0]["content"].toArray();
  ASSERT_EQ(content.size(), 2);
  EXPECT_EQ(content[0]["type"].toString(), "image");
  EXPECT_EQ(content[0]["source"]["media_type"].toString(), "image/jpeg");

  const QStringList lines = lastLines();
  ASSERT_GE(lines.size(), 8) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "Question: Is the price said?");
  EXPECT_EQ(lines[1], "File: interview.mov, window 10.0-40.0s (source seconds).");
  EXPECT_EQ(lines[2],
            "Tile timestamps, reading order: [11.0, 14.0, 17.0, 20.0, 23.0, 26.0, 29.0, 32.0, "
            "35.0, 38.0]");
  EXPECT_EQ(lines[3], "Transcript in window:");
  EXPECT_EQ(lines[4], "[11.0-13.0] The price is nine.");
  EXPECT_EQ(lines[5], "Transcriber heard: laughter [14.0-15.0]");
  EXPECT_EQ(lines[6],
            "On-device sound classes (\u22650.5): music [10.5-12.0] 0.9, speech "
            "[14.0-15.5] 0.7");
  EXPECT_TRUE(lines[7].startsWith("Measured: speech ")) << lines[7].toStdString();
  EXPECT_TRUE(lines[7].endsWith(" dB")) << lines[7].toStdString();
  EXPECT_EQ(lines.size(), 8);

  // The answer, then the evidence as compact JSON with sorted keys.
  ASSERT_TRUE(result.isImage());
  EXPECT_EQ(result.mediaType, "image/jpeg");
  EXPECT_EQ(result.base64, content[0]["source"]["data"].toString());
  ASSERT_TRUE(result.text.startsWith("VISIBLE: a box (12.0s).\nANSWER: yes.\n\nEvidence: {"))
      << result.text.toStdString();
  const QJsonObject evidence = evidenceOf(result);
  EXPECT_EQ(result.text.mid(result.text.indexOf("{")),
            QString::fromUtf8(QJsonDocument(evidence).toJson(QJsonDocument::Compact)));
  EXPECT_EQ(evidence.value("timeBasis").toString(), "source seconds");
  EXPECT_EQ(evidence.value("frames").toInt(), 10);
  EXPECT_EQ(evidence.value("words").toInt(), 4);
  EXPECT_EQ(evidence.value("sounds").toArray(), (QJsonArray{"music 1s", "speech 1s"}));
  EXPECT_EQ(exectest::keysOf(evidence.value("measured").toObject()),
            (QStringList{"floorDb", "snrDb", "speechDb"}));
  EXPECT_FALSE(evidence.contains("note"));
  EXPECT_FALSE(evidence.contains("engineNote"));
}

TEST_F(WatchClip, MissingEvidenceIsToldInWordsAndASoundOnlyTargetGetsJson) {
  const ToolResult audioOnly =
      run({{"question", "Any music?"}, {"mediaId", uuidText(voiceOnly.id)}});
  ASSERT_FALSE(audioOnly.isImage());
  const QStringList lines = lastLines();
  EXPECT_EQ(lines, (QStringList{"Question: Any music?",
                                "File: voice.m4a, window 0.0-60.0s (source seconds).",
                                "No frames (audio-only).", "Transcript: unavailable.",
                                "On-device sound classes: none above 0.5."}));
  const QJsonObject result = audioOnly.json.toObject();
  EXPECT_EQ(result.value("answer").toString(), "VISIBLE: a box (12.0s).\nANSWER: yes.");
  const QJsonObject evidence = result.value("evidence").toObject();
  EXPECT_EQ(evidence.value("frames").toInt(), 0);
  EXPECT_EQ(evidence.value("words").toInt(), 0);
  EXPECT_EQ(evidence.value("sounds").toArray(), QJsonArray());
  EXPECT_FALSE(evidence.contains("measured"));

  // An audio clip of a video file: no sheet, whatever engine is asked for,
  // and no word of the transcript in its window.
  const VideoService service{*tools};
  const ToolResult roomTone = run({{"question", "q"},
                                   {"clipId", uuidText(sound.id)},
                                   {"fromSeconds", 20},
                                   {"toSeconds", 30},
                                   {"engine", "video"}});
  EXPECT_FALSE(roomTone.isImage());
  EXPECT_TRUE(service.excerpts.isEmpty());
  EXPECT_TRUE(lastLines().contains("Transcript: no speech in window."));
  EXPECT_TRUE(lastLines().contains("No frames (audio-only)."));
}

TEST_F(WatchClip, ABlankAnswerIsARetryableError) {
  answerBlocks = {ModelScript::text(" \n\t")};
  EXPECT_EQ(run({{"question", "q"}, {"mediaId", uuidText(voiceOnly.id)}}).json.toObject(),
            (QJsonObject{{"error", "The model returned no answer."},
                         {"cause", "empty_answer"},
                         {"retryable", true}}));
}

TEST_F(WatchClip, WithoutAConfiguredVideoServiceTheFramesEngineAnswersSilently) {
  // The service said it is not configured: nothing is asked of it again.
  RU::setUnconfiguredThisSession(true);
  const ToolResult result = run({{"question", "q"}, {"clipId", uuidText(clip.id)}});
  ASSERT_TRUE(result.isImage());
  EXPECT_FALSE(evidenceOf(result).contains("engineNote"));
  EXPECT_FALSE(progressLines.join('\n').contains("Watching"))
      << progressLines.join('\n').toStdString();
  EXPECT_EQ(modelRequests().size(), 1);
}

TEST_F(WatchClip, TheVideoEngineWatchesTheWindowFirst) {
  VideoService service{*tools};
  const ToolResult result = run(
      {{"question", " Is the box shown? "}, {"mediaId", uuidText(film.id)}, {"fromSeconds", 30}});
  ASSERT_FALSE(result.isImage());
  EXPECT_TRUE(modelRequests().isEmpty());
  ASSERT_EQ(service.excerpts.size(), 1);
  EXPECT_EQ(service.excerpts[0], std::make_tuple(film.url, 30.0, 150.0));
  EXPECT_EQ(service.questions, QStringList{"Is the box shown?"});
  EXPECT_EQ(progressLines.filter("Watching"), QStringList{"Watching interview.mov 30-150s"});
  EXPECT_EQ(result.json.toObject(),
            (QJsonObject{
                {"answer", "She holds the box up at 00:12."},
                {"evidence",
                 QJsonObject{
                     {"file", "interview.mov"},
                     {"from", 30},
                     {"to", 150},
                     {"engine", "video model (sees motion, hears the audio)"},
                     {"status", "done"},
                     {"cached", true},
                     {"timeBasis",
                      "MM:SS in the answer counts from fromSeconds; add 30.00 for source seconds"},
                     {"note",
                      "Window capped at 120 s (30.0-150.0); ask again with fromSeconds "
                      "for the rest."}}}}));
}

TEST_F(WatchClip, AFailingVideoEngineFallsBackWithANote) {
  for (const bool excerptFails : {true, false}) {
    SCOPED_TRACE(excerptFails ? "excerpt" : "watch");
    VideoService service{*tools};
    (excerptFails ? service.excerptFails : service.watchFails) = "upload refused";
    const ToolResult result = run({{"question", "q"},
                                   {"mediaId", uuidText(film.id)},
                                   {"fromSeconds", 10},
                                   {"toSeconds", 20}});
    ASSERT_TRUE(result.isImage());
    EXPECT_EQ(evidenceOf(result).value("engineNote").toString(),
              "Video model unavailable (upload refused); answered from frames + transcript.");
    EXPECT_EQ(service.questions.size(), excerptFails ? 0 : 1);
  }
  // Asked for the frames engine, the video engine is not tried at all.
  VideoService service{*tools};
  const ToolResult frames = run(
      {{"question", "q"}, {"mediaId", uuidText(film.id)}, {"toSeconds", 20}, {"engine", "Frames"}});
  EXPECT_TRUE(frames.isImage());
  EXPECT_TRUE(service.excerpts.isEmpty());
}

TEST_F(WatchClip, TheHostedVideoModelWatchesARealExcerptOrTheFramesEngineSaysWhy) {
  UnderstandingStandIn service(backend);
  HostedRoutes::install(service.port());
  RU::setOptions({.allowPrivate = [&service](const QUrl& u) { return service.isStandIn(u); }});
  RU::setUnconfiguredThisSession(false);
  QDir(AppPaths::dataFolder("reference-understanding")).removeRecursively();
  const QJsonObject window{{"mediaId", uuidText(film.id)}, {"fromSeconds", 30}, {"toSeconds", 40}};

  QJsonObject input = window;
  input.insert("question", "Is the box shown?");
  const ToolResult watched = run(input);
  ASSERT_FALSE(watched.isImage()) << watched.text.toStdString();
  EXPECT_EQ(watched.json.toObject().value("answer"), "The box is shown at 00:03.");
  EXPECT_TRUE(modelRequests().isEmpty());
  // The excerpt went up as an MP4, then the question about it.
  ASSERT_EQ(service.uploads().size(), 1);
  EXPECT_EQ(service.uploads()[0].body.mid(4, 4), "ftyp");
  ASSERT_EQ(service.requests().size(), 2);
  EXPECT_EQ(service.requests()[1].json().value("question"), "Is the box shown?");

  // The service fails: the frames engine answers with the engine note.
  service.enqueue(UnderstandingStandIn::kRoute,
                  StandInBackend::Reply::json(502, QJsonObject{{"error", "model overloaded"}}));
  input.insert("question", "Who speaks?");
  const ToolResult fallen = run(input);
  ASSERT_TRUE(fallen.isImage());
  EXPECT_EQ(evidenceOf(fallen).value("engineNote").toString(),
            "Video model unavailable (The understanding service failed (502): model overloaded); "
            "answered from frames + transcript.");
  EXPECT_EQ(service.uploads().size(), 1);  // the window was not made or sent again

  // The service is not configured: from then on the frames engine, no note.
  service.enqueue(UnderstandingStandIn::kRoute, UnderstandingStandIn::notConfigured());
  input.insert("question", "What is heard?");
  EXPECT_FALSE(evidenceOf(run(input)).value("engineNote").toString().isEmpty());
  const qsizetype asked = service.requests().size();
  input.insert("question", "And now?");
  const ToolResult silent = run(input);
  ASSERT_TRUE(silent.isImage());
  EXPECT_FALSE(evidenceOf(silent).contains("engineNote"));
  EXPECT_EQ(service.requests().size(), asked);
  HostedRoutes::install({});
  RU::setOptions({});
}

TEST_F(WatchClip, AFileThatMayNotGoOutIsAnsweredFromTheMachineAlone) {
  // Copies of the film in a hidden folder of the home and outside it, each
  // with its transcript and sounds cached.
  const QString outside = QFileInfo(dir_->path()).absolutePath() + "/watch-outside.mov";
  for (const QString& path : {dir_->filePath(".keys/secret.mov"), outside}) {
    SCOPED_TRACE(path.toStdString());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(film.url.toLocalFile(), path));
    MediaAsset kept = film;
    kept.id = QUuid::createUuid();
    kept.url = QUrl::fromLocalFile(path);
    writeFile(Transcription::cacheFile(kept.url),
              Transcription::cached(film.url).value_or(Transcript{}).encoded());
    cacheSounds(path, {SoundEvents::Window{10.5, 12, {{"music", 0.9}}}});
    ProjectState s = store.state();
    s.library.append(kept);
    store.load(s);

    for (const char* engine : {"", "frames"}) {
      SCOPED_TRACE(engine);
      const VideoService service{*tools};
      const qsizetype asked = modelRequests().size();
      const ToolResult result = run({{"question", "Is the price said?"},
                                     {"mediaId", uuidText(kept.id)},
                                     {"fromSeconds", 10},
                                     {"toSeconds", 20},
                                     {"engine", engine}});
      EXPECT_TRUE(service.excerpts.isEmpty());
      ASSERT_EQ(modelRequests().size(), asked + 1);
      const QJsonArray content =
          modelRequests().last().value("messages").toArray().at(0)["content"].toArray();
      EXPECT_EQ(content.size(), 1);  // no image block
      const QStringList lines = lastLines();
      EXPECT_TRUE(lines.contains("No frames (the file may not be sent out)."));
      EXPECT_TRUE(lines.contains("Transcript: withheld (the file may not be sent out)."));
      EXPECT_FALSE(lines.join('\n').contains("price is nine")) << lines.join('\n').toStdString();
      EXPECT_TRUE(lines.contains("On-device sound classes (\u22650.5): music [10.5-12.0] 0.9"))
          << lines.join('\n').toStdString();

      ASSERT_FALSE(result.isImage());
      const QString note = evidenceOf(result).value("engineNote").toString();
      EXPECT_TRUE(note.startsWith("Refused: " + QFileInfo(path).canonicalFilePath()))
          << note.toStdString();
      EXPECT_TRUE(
          note.endsWith(" Nothing of the file was sent out; answered from the on-device "
                        "sound classes and levels."))
          << note.toStdString();
    }
  }
}

}  // namespace watch_tool_test
