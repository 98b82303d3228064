// Footage indexing through the real model client against the stand-in
// backend: the request each kind of generated file makes, byte for byte
// where the evidence is fixed, the reply read into the notes, and the
// client's failures carried into the file's outcome.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/FootageCompletionClient.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Footage/FootageCompletion.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/Sound/SoundEvents.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using Reply = StandInBackend::Reply;

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

// The indexing system text as the service must receive it.
const QString kSystem = QString::fromUtf8(
    R"(You are the media-intelligence pass inside qor, a video editor. You get ONE file's evidence: a contact sheet (tiles in reading order, timestamps listed), the transcript with sentence times, audio measurements, and on-device sound classes. Write the sidecar an editor would want before cutting.
Output STRICT JSON only — no prose, no fences — with exactly these keys:
{"summary": "2 sentences: what this file is and what it is good for",
 "keywords": ["≤12 search words: subjects, objects, places, actions, topics"],
 "moments": [{"start": 0.0, "end": 0.0, "caption": "what happens", "importance": "critical|high|medium|low", "type": "hook|reveal|demonstration|explanation|reaction|conclusion|broll"}],
 "energy": "low|medium|high", "emotion": "one or two words", "pacing": "slow|medium|fast",
 "shotTypes": ["wide|medium|close|extreme close|screen|graphic"], "cameraMovement": "static|handheld|pan|tilt|dolly|zoom|mixed",
 "lighting": "short phrase", "dominantColors": ["≤4 colour names"],
 "suitableForOpening": true, "suitableForClosing": false, "editingPriority": 3,
 "quotes": ["≤6 verbatim lines worth keeping, from the transcript only"],
 "standouts": [{"time": 0.0, "note": "the single frame or beat worth jumping to, and why"}],
 "primarySubject": "main subject or focus", "keyObjects": ["≤8 important objects, products, items visible"],
 "actions": ["≤8 key actions"], "people": ["people present and their role: presenter, guest…"],
 "spokenTopics": ["≤8 topics discussed"], "narrativeFunction": "introduction|development|climax|resolution",
 "visualStyle": "cinematic|vlog|professional|casual|screen recording|…",
 "suitableForTransition": false, "containsProductReveal": false, "containsDemonstration": false,
 "technical": {"videoQuality": "excellent|good|fair|poor", "audioQuality": "excellent|good|fair|poor|no_audio", "stability": "stable|minor_shake|shaky", "focus": "sharp|soft|out_of_focus"}}
Rules: moments ≤10, standouts ≤6, times in SOURCE seconds taken from the transcript spans or tile timestamps (never invented); editingPriority 1 (skip) to 5 (must use). Describe only what the evidence shows — if the picture is a test pattern or a flat colour card, say so plainly in summary and shotTypes ("graphic"). Never quote words that are not in the transcript. No em dashes.)");

const QJsonObject kMark{{"type", "ephemeral"}, {"ttl", "1h"}};

QJsonObject said(const QString& text, double start, double end, const QString& type,
                 const QString& speaker = {}) {
  QJsonObject w{{"text", text}, {"start", start}, {"end", end}, {"type", type}};
  if (!speaker.isEmpty()) w.insert("speaker_id", speaker);
  return w;
}

MediaAsset assetOf(const QString& path, const QString& name, double duration, bool video,
                   bool audio, bool image) {
  MediaAsset a;
  a.name = name;
  a.url = QUrl::fromLocalFile(path);
  a.duration = duration;
  a.hasVideo = video;
  a.hasAudio = audio;
  a.isImage = image;
  return a;
}

class FootageIndexing : public ::testing::Test {
 protected:
  StandInBackend backend;
  std::optional<AgentTestSupport::TestAccount> account;
  QTemporaryDir media;

  void SetUp() override {
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    backend.useAsBackend();
    account.emplace(AgentTestSupport::session());
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    QorProxy::clearRunToken();
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
    FootageCompletionClient::install();
  }
  void TearDown() override {
    FootageCompletion::install({});
    HostedRoutes::install({});
    AnthropicClient::setTiming({});
  }

  QString file(const QString& name) const { return QDir(media.path()).filePath(name); }

  void answer(const QString& json) {
    backend.enqueue(ModelScript::kRoute, ModelScript::reply({ModelScript::text(json)}));
  }

  FootageIndexer::Outcome indexed(const MediaAsset& asset) {
    ProjectState project;
    project.library.append(asset);
    return AgentTestSupport::await(FootageIndexer::index(project, asset, false), 120000);
  }

  QJsonObject onlyRequest() {
    const QList<StandInBackend::Request> requests = backend.requests(ModelScript::kRoute);
    EXPECT_EQ(requests.size(), 1);
    return requests.isEmpty() ? QJsonObject{} : requests.first().json();
  }
};

QJsonObject expectedBody(const QJsonArray& content) {
  QJsonArray marked = content;
  QJsonObject last = marked.last().toObject();
  last.insert("cache_control", kMark);
  marked.replace(marked.size() - 1, last);
  return QJsonObject{
      {"model", "claude-haiku-4-5-20251001"},
      {"max_tokens", 8192},
      {"stream", true},
      {"system",
       QJsonArray{QJsonObject{{"type", "text"}, {"text", kSystem}, {"cache_control", kMark}}}},
      {"tools", QJsonArray{}},
      {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", marked}}}}};
}

}  // namespace

TEST_F(FootageIndexing, AStillIsAskedAboutInOneSmallModelStep) {
  QImage card(1200, 900, QImage::Format_RGB32);
  card.fill(QColor(200, 40, 40));
  QPainter p(&card);
  p.fillRect(QRect(200, 200, 400, 300), Qt::white);
  p.end();
  const QString path = file("card.png");
  ASSERT_TRUE(card.save(path));
  MediaAsset still = assetOf(path, "card", 0, true, false, true);
  still.width = 1200;
  still.height = 900;
  answer(
      "```json\n{\"summary\":\"A red card.\",\"editingPriority\":\"2\",\"energy\":\"low\"}\n```");

  const FootageIndexer::Outcome o = indexed(still);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  const MediaResult<QImage> picture = StillFrame::frame(path, 0, QSize(768, 768));
  ASSERT_TRUE(picture);
  const QJsonArray content{
      QJsonObject{
          {"type", "image"},
          {"source",
           QJsonObject{{"type", "base64"},
                       {"media_type", "image/jpeg"},
                       {"data", QString::fromLatin1(
                                    FrameCapture::jpegData(picture.value(), 0.7).toBase64())}}}},
      QJsonObject{{"type", "text"},
                  {"text",
                   "File: card — 0.0s 1200x900 (still image)\n"
                   "Contact sheet tiles, reading order, source seconds: [0.0]\n\n"
                   "Return the JSON sidecar now."}}};
  EXPECT_EQ(onlyRequest(), expectedBody(content));

  ASSERT_TRUE(o.intelligence);
  EXPECT_EQ(o.intelligence->summary, "A red card.");
  EXPECT_EQ(o.intelligence->editingPriority, 2);
  EXPECT_EQ(o.intelligence->model, "claude-haiku-4-5-20251001");
  const std::optional<FootageNotes::Notes> notes = FootageNotes::read(still.url);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->summary, "A red card.");
  EXPECT_EQ(notes->intelligence, o.intelligence);
}

TEST_F(FootageIndexing, ATalkingClipSendsItsSheetTranscriptAndSound) {
  const QString espeak = QStandardPaths::findExecutable("espeak-ng");
  ASSERT_FALSE(espeak.isEmpty());
  const QString voice = file("voice.wav");
  QProcess speak;
  speak.start(espeak, {"-w", voice, "We shipped the new editor today. Thanks everyone."});
  ASSERT_TRUE(speak.waitForFinished(60000));
  ASSERT_EQ(speak.exitCode(), 0);
  const QString path = file("talk.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-i",
                                      voice, "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
                                      "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    const QJsonArray words{
        said("We", 0.2, 0.4, "word", "A"),     said("shipped", 0.5, 0.9, "word", "A"),
        said("it.", 1.0, 1.3, "word", "A"),    said("(laughter)", 1.4, 1.9, "audio_event"),
        said("Thanks", 2.0, 2.4, "word", "B"), said("everyone", 2.5, 3.0, "word", "B")};
    return Reply::json(200,
                       QJsonObject{{"text", "We shipped it. Thanks everyone"}, {"words", words}});
  });
  answer(
      R"({"summary":"A presenter ships.","moments":[{"start":0.2,"end":1.3,"importance":"high","type":"hook"}]})");

  MediaAsset talk = assetOf(path, "talk", 3.5, true, true, false);
  talk.width = 320;
  talk.height = 180;
  const FootageIndexer::Outcome o = indexed(talk);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  const QJsonObject body = onlyRequest();
  const QJsonArray content = body["messages"].toArray()[0].toObject()["content"].toArray();
  ASSERT_EQ(content.size(), 2);

  // The evidence as each source gives it (their caches answer now).
  ProjectState project;
  project.library.append(talk);
  const FrameCapture::Sheet sheet = AgentTestSupport::await(FrameCapture::contactSheet(
      path, FrameCapture::belongsToProject(project), std::nullopt, std::nullopt, 6));
  EXPECT_EQ(content[0].toObject()["source"].toObject()["data"].toString(), sheet.jpegBase64);
  QStringList times;
  for (double t : sheet.times) times << QString::asprintf("%.1f", t);
  const std::optional<Measure::AudioLevels> levels =
      AgentTestSupport::await(Measure::audio(talk.url, 0, std::nullopt));
  ASSERT_TRUE(levels);
  const SoundEvents::Result windows =
      AgentTestSupport::await(SoundEvents::analyzedWindows(talk.url));
  ASSERT_TRUE(windows.ok());
  QStringList classes;
  for (const SoundEvents::Ranking& r :
       SoundEvents::dominantLabels(SoundEvents::merge(*windows.windows, 0.5), 6))
    classes << r.label + " " + QString::number(qint64(r.seconds)) + "s";

  const QStringList lines = content[1].toObject()["text"].toString().split('\n');
  ASSERT_EQ(lines.size(), 11) << content[1].toObject()["text"].toString().toStdString();
  EXPECT_EQ(lines[0], "File: talk — 3.5s 320x180");
  EXPECT_EQ(lines[1],
            "Contact sheet tiles, reading order, source seconds: [" + times.join(", ") + "]");
  EXPECT_TRUE(QRegularExpression(R"(^Picture: average IRE \d+\.\d, saturation \d+\.\d$)")
                  .match(lines[2])
                  .hasMatch())
      << lines[2].toStdString();
  EXPECT_EQ(lines[3],
            QString("Audio: speech %1 dB, floor %2 dB, SNR %3 dB, peak %4 dB")
                .arg(Decimals::shortest(levels->speechDb), Decimals::shortest(levels->floorDb),
                     Decimals::shortest(levels->snrDb), Decimals::shortest(levels->peakDb)));
  ASSERT_FALSE(classes.isEmpty());
  EXPECT_EQ(lines[4], "On-device sound classes: " + classes.join(", "));
  EXPECT_EQ(lines[5], "Transcriber heard: laughter@1.4");
  EXPECT_EQ(lines[6], "Speakers: 2. Transcript with [start-end] per sentence:");
  EXPECT_EQ(lines[7], "[0.2-1.3] We shipped it.");
  EXPECT_EQ(lines[8], "[2.0-3.0] Thanks everyone");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "Return the JSON sidecar now.");

  ASSERT_TRUE(o.intelligence);
  EXPECT_EQ(o.intelligence->speakers, 2);
  EXPECT_EQ(o.intelligence->moments.size(), 1);
  EXPECT_EQ(o.intelligence->audioEvents.last(),
            (FootageNotes::AudioEvent{"scribe:laughter", 1.4, 1.9, std::nullopt}));
  EXPECT_EQ(o.intelligence->measured->speechDb, levels->speechDb);
}

TEST_F(FootageIndexing, ASoundFileSendsNoPictureAndSaysWhenNothingIsSpoken) {
  const QString path = file("hum.m4a");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=300:duration=4", "-c:a", "aac", path}));
  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    return Reply::json(200, QJsonObject{{"text", ""}, {"words", QJsonArray{}}});
  });
  answer(R"({"summary":"A hum."})");
  const MediaAsset hum = assetOf(path, "hum", 4, false, true, false);
  const FootageIndexer::Outcome o = indexed(hum);
  ASSERT_FALSE(o.error) << o.error->toStdString();
  const QJsonArray content = onlyRequest()["messages"].toArray()[0].toObject()["content"].toArray();
  ASSERT_EQ(content.size(), 1);
  const QStringList lines = content[0].toObject()["text"].toString().split('\n');
  ASSERT_EQ(lines.size(), 6) << content[0].toObject()["text"].toString().toStdString();
  EXPECT_EQ(lines[0], "File: hum — 4.0s (audio only)");
  EXPECT_TRUE(lines[1].startsWith("Audio: speech "));
  EXPECT_TRUE(lines[2].startsWith("On-device sound classes: "));
  EXPECT_EQ(lines[3], "Transcript: no speech.");
  EXPECT_FALSE(o.intelligence->speakers);
}

TEST_F(FootageIndexing, TheClientsFailuresBecomeTheFilesError) {
  QImage card(64, 64, QImage::Format_RGB32);
  card.fill(Qt::blue);
  const QString path = file("blue.png");
  ASSERT_TRUE(card.save(path));
  const MediaAsset still = assetOf(path, "blue", 0, true, false, true);

  account.emplace();  // signed out
  FootageIndexer::Outcome o = indexed(still);
  EXPECT_EQ(o.error, "Sign in to use qor (Settings, account section).");
  EXPECT_TRUE(backend.requests(ModelScript::kRoute).isEmpty());

  account.emplace(AgentTestSupport::session());
  backend.enqueue(ModelScript::kRoute, Reply::json(400, QJsonObject{{"error", "bad"}}));
  o = indexed(still);
  ASSERT_TRUE(o.error);
  EXPECT_FALSE(o.error->isEmpty());
  EXPECT_FALSE(FootageNotes::read(still.url));
}
