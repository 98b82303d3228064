// The video generation tools through the dispatch, over a real project
// store with real movie files in its library, against the video service on
// the loopback stand-in (its waits between polls pass at once): how a cut is
// found, what the requests ask for, the bridge's insertion and its group, a
// cut that moves while the bridge renders, Stop in the middle of polling,
// the cut preview's picture and words, scenes and stills, and the
// refinement of a live audition. The timeline checker looks at every
// document the tools publish.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Generation/VideoTools.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/VideoGenFixtures.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/NotificationHub.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tooltest;
using VideoGenFixtures::VideoStudio;
using Reply = StandInBackend::Reply;

// Movie files made once per name, in a folder that lives as long as the
// test binary.
QString movieFile(const QString& name, const QString& size, double seconds, int rate = 25) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  if (QFileInfo::exists(path)) return path;
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i",
       QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(seconds),
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", path});
  return made ? path : QString();
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

VideoClip shot(const QString& path, const QString& name, double start, double length,
               double sourceStart = 0) {
  VideoClip c = RecordBuilders::videoClip(start, length, 0, QUrl::fromLocalFile(path), name);
  c.sourceStart = sourceStart;
  return c;
}

MediaAsset assetOf(const QString& path, double seconds, bool image = false) {
  MediaAsset a = RecordBuilders::mediaAsset(QUrl::fromLocalFile(path), seconds, true, !image,
                                            QFileInfo(path).fileName());
  a.isImage = image;
  return a;
}

struct VideoToolsTest : EditToolTest {
  TestSupport::SandboxHome home;  // the movies and stills may be sent
  std::unique_ptr<VideoStudio> studio;
  std::unique_ptr<EditFixtures::CheckEveryStep> checker;
  QString wide, other;

  void SetUp() override {
    EditToolTest::SetUp();
    wide = movieFile("a.mp4", "320x180", 20);
    other = movieFile("b.mp4", "320x180", 20);
    ASSERT_FALSE(wide.isEmpty() || other.isEmpty()) << "needs the ffmpeg program";
    freshStudio();
    stores.video().setStore(&store);
  }
  void TearDown() override {
    checker.reset();
    studio.reset();
    EditToolTest::TearDown();
  }

  // The stand-in anew (the old one first: it takes its routes with it).
  void freshStudio() {
    studio.reset();
    studio = std::make_unique<VideoStudio>();
  }
  // A 0..`cut` and B `cut`..`cut`+`after` on V1, both files in the library.
  void twoShots(double cut, double after = 5, CanvasRatio ratio = CanvasRatio::wide) {
    ProjectState s;
    s.ratio = ratio;
    s.clips = {shot(wide, "A", 0, cut, 2), shot(other, "B", cut, after, 1)};
    s.library = {assetOf(wide, 20), assetOf(other, 20)};
    load(s);
    checker = std::make_unique<EditFixtures::CheckEveryStep>(store);
  }
  const VideoClip* clipNamed(const QString& name) const {
    for (const VideoClip& c : doc().clips)
      if (c.name == name) return &c;
    return nullptr;
  }
  QList<QJsonObject> submits() const {
    QList<QJsonObject> out;
    for (const auto& r : studio->stand.videoRequests(QStringLiteral("submit")))
      out.append(r.json());
    return out;
  }
  ToolResult call(const QString& name, const QJsonObject& input) {
    return AgentTestSupport::await(
        ToolDispatch::run(ToolContext{.store = &store, .takes = &stores}, name, input), 60000);
  }
};

}  // namespace

TEST_F(VideoToolsTest, CutsAreFoundByTimeOrByTheClipBefore) {
  ProjectState s;
  const VideoClip a = clip(0, 4, 0, "a.mov");
  const VideoClip b = clip(4, 5, 0, "b.mov");
  s.clips = {b, a, clip(2, 3, 1, "title.mov")};  // out of order, and a clip on V2
  const struct {
    const char* name;
    QJsonObject input;
    bool found;
  } cases[] = {
      {"0.2 s from the cut", {{"atCutSeconds", 4.2}}, true},
      {"0.3 s from the cut", {{"atCutSeconds", 4.3}}, false},
      {"the clip before, by its id", {{"afterClipId", idOf(a.id)}}, true},
      {"a lower-case id matches nothing", {{"afterClipId", idOf(a.id).toLower()}}, false},
      {"the time as text: the id decides",
       {{"atCutSeconds", "4"}, {"afterClipId", idOf(a.id)}},
       true},
      {"a time that misses wins over a good id",
       {{"atCutSeconds", 8}, {"afterClipId", idOf(a.id)}},
       false},
      {"neither key", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoTools::CutResolution r = VideoTools::resolveCutPair(s, c.input);
    ASSERT_EQ(r.pair.has_value(), c.found);
    ASSERT_NE(r.error.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(r.pair->before.id, a.id);
      EXPECT_EQ(r.pair->after.id, b.id);
    } else {
      EXPECT_EQ(
          *r.error,
          (QJsonObject{{"error", VideoTools::Text::noCut},
                       {"cuts", QJsonArray{QJsonObject{
                                    {"atSeconds", 4}, {"from", "a.mov"}, {"to", "b.mov"}}}}}));
    }
  }

  // A gap of 0.1 s is no cut: the list is empty. One clip on V1 is too few.
  ProjectState gap;
  gap.clips = {clip(0, 4, 0, "a.mov"), clip(4.1, 5, 0, "b.mov")};
  EXPECT_EQ(VideoTools::resolveCutPair(gap, {{"atCutSeconds", 4}}).error->value("cuts"),
            QJsonArray{});
  ProjectState one;
  one.clips = {clip(0, 4, 0, "a.mov"), clip(4, 5, 1, "b.mov")};
  EXPECT_EQ(VideoTools::resolveCutPair(one, {{"atCutSeconds", 4}}).error,
            (QJsonObject{{"error", VideoTools::Text::tooFewClips}}));

  // Speed counts: 4.5 s of source at 2x ends at 12.25.
  ProjectState fast;
  VideoClip quick = clip(10, 4.5, 0, "a.mov");
  quick.speed = 2;
  fast.clips = {quick, clip(12.25, 3, 0, "b.mov")};
  EXPECT_TRUE(VideoTools::resolveCutPair(fast, {{"atCutSeconds", 12.25}}).pair);
}

TEST_F(VideoToolsTest, WhatTheBridgeRequestAsksFor) {
  const struct {
    const char* name;
    QJsonObject extra;
    CanvasRatio ratio;
    int seconds;
    const char* quality;
    const char* aspect;
  } cases[] = {
      {"7 s", {{"durationSeconds", 7}}, CanvasRatio::wide, 5, "default", "16:9"},
      {"5.5 s", {{"durationSeconds", 5.5}}, CanvasRatio::wide, 5, "default", "16:9"},
      {"10 s", {{"durationSeconds", 10}}, CanvasRatio::wide, 10, "default", "16:9"},
      {"the text 10", {{"durationSeconds", "10"}}, CanvasRatio::wide, 5, "default", "16:9"},
      {"Cinematic, capitalised",
       {{"quality", "Cinematic"}},
       CanvasRatio::wide,
       5,
       "default",
       "16:9"},
      {"cinematic", {{"quality", "cinematic"}}, CanvasRatio::wide, 5, "cinematic", "16:9"},
      {"a vertical project", {}, CanvasRatio::vertical, 5, "default", "9:16"},
      {"a square project", {}, CanvasRatio::square, 5, "default", "1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudio();
    twoShots(4, 5, c.ratio);
    QJsonObject input{{"prompt", "through a pane of glass"}, {"atCutSeconds", 4}};
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) input.insert(it.key(), it.value());
    const QJsonObject result = run("generate_transition", input);
    ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    ASSERT_EQ(submits().size(), 1);
    const QJsonObject submit = submits()[0];
    EXPECT_EQ(submit.value("durationSec").toInt(), c.seconds);
    EXPECT_EQ(submit.value("quality").toString(), c.quality);
    EXPECT_EQ(submit.value("aspect").toString(), c.aspect);
    EXPECT_EQ(submit.value("prompt").toString(), "through a pane of glass");
    EXPECT_TRUE(submit.value("startFrame").toString().startsWith("data:image/jpeg;base64,"));
    const VideoClip* bridge = clipNamed("transition: through a pane of glass");
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->genSpec, (GenVideoSpec{"through a pane of glass", c.seconds, c.quality}));
    EXPECT_EQ(result.value("model").toString(), c.quality);
  }
}

TEST_F(VideoToolsTest, ABridgeGoesIntoTheCutAndOpensItsAudition) {
  // A at 0..12.5, B at 12.5..17.5, and a title on V2 across the cut.
  twoShots(12.5);
  VideoClip title = clip(11, 4, 1, "title.mov");
  store.mutate([&](ProjectState& s) { s.clips.append(title); });
  const QString sixSeconds = movieFile("six.mp4", "160x90", 6.04);
  ASSERT_FALSE(sixSeconds.isEmpty());
  Reply download = Reply::text(200, bytesOf(sixSeconds));
  download.headers = {{"Content-Type", "video/mp4"}};
  studio->jobs->downloadReplies.append(download);
  QObject listening;
  QStringList announced;
  NotificationHub::shared().addObserver("qor.videoAudition", &listening, [&](const QVariant& id) {
    announced.append(id.toString());
  });
  const qsizetype steps = undoSteps();

  const QJsonObject result =
      run("generate_transition",
          {{"prompt", "the camera passes through a pane of glass into the street"},
           {"atCutSeconds", 12.5}});
  ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
  EXPECT_EQ(result.value("atSeconds").toDouble(), 12.5);
  EXPECT_EQ(result.value("durationSeconds").toDouble(), 6.04);
  EXPECT_EQ(result.value("timeShift").toDouble(), 6.04);
  EXPECT_EQ(result.value("note").toString(),
            "Bridge inserted \u2014 everything after 12s shifted right by its length; all your "
            "earlier timestamps past the cut are stale. The user has an audition card; do NOT "
            "regenerate to iterate (the card owns retries).");

  const VideoClip* bridge = clipNamed("transition: the camera passes throug");
  ASSERT_TRUE(bridge);
  EXPECT_EQ(idOf(bridge->id), result.value("bridgeClipId").toString());
  EXPECT_EQ(bridge->timelineStart, 12.5);
  EXPECT_NEAR(bridge->sourceDuration, 6.04, 0.005);
  EXPECT_EQ(bridge->sourceStart, 0);
  EXPECT_EQ(bridge->track, 0);
  EXPECT_TRUE(bridge->isMuted);
  EXPECT_TRUE(bridge->isProvisional);
  EXPECT_FALSE(bridge->transform.has_value());
  EXPECT_EQ(bridge->genSpec->durationSec, 5);
  EXPECT_EQ(bridge->genSpec->model, "default");
  // Everything from the cut on moved later by the bridge; the title split.
  EXPECT_NEAR(clipNamed("B")->timelineStart, 18.54, 0.005);
  EXPECT_EQ(clipNamed("B")->timelineStart, 12.5 + bridge->sourceDuration);
  EXPECT_EQ(clipNamed("A")->timelineStart, 0);
  int titles = 0;
  for (const VideoClip& c : doc().clips) titles += c.name == "title.mov" ? 1 : 0;
  EXPECT_EQ(titles, 2);
  // The file in the library; its import and the insertion: two undo steps.
  ASSERT_TRUE(LibraryImport::inLibrary(doc(), bridge->sourceURL));
  EXPECT_EQ(undoSteps(), steps + 2);

  // The group: one take, the bridge's clip, the cut frames.
  const std::optional<QString> id = stores.video().newestLiveGroupID();
  ASSERT_TRUE(id);
  EXPECT_EQ(announced, QStringList{*id});
  const VideoTakes::Group g = stores.video().groups.value(*id);
  EXPECT_EQ(g.clipID, bridge->id);
  EXPECT_EQ(g.cutSeconds, 12.5);
  EXPECT_EQ(g.durationSec, 5);
  EXPECT_EQ(g.prompt, "the camera passes through a pane of glass into the street");
  ASSERT_EQ(g.takes.size(), 1);
  EXPECT_EQ(g.takes[0].url, bridge->sourceURL);
  EXPECT_EQ(g.takes[0].variant, 0);
  EXPECT_FALSE(g.isGenerating || g.isKept);
  const QByteArray start = QByteArray::fromBase64(
      submits()[0].value("startFrame").toString().section(',', 1).toLatin1());
  EXPECT_EQ(g.startJPEG, start);
  EXPECT_FALSE(g.endJPEG.isEmpty());
  EXPECT_NE(g.endJPEG, g.startJPEG);
  EXPECT_GT(checker->steps(), 0);
}

TEST_F(VideoToolsTest, AShortFileStillMakesAHalfSecondBridge) {
  twoShots(4);
  studio->jobs->clipSeconds = 0.3;
  const QJsonObject result =
      run("generate_transition", {{"prompt", "a flash of light"}, {"atCutSeconds", 4}});
  ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
  EXPECT_EQ(result.value("durationSeconds").toDouble(), 0.3);
  EXPECT_EQ(clipNamed("transition: a flash of light")->sourceDuration, 0.5);
  EXPECT_EQ(clipNamed("B")->timelineStart, 4.5);
}

TEST_F(VideoToolsTest, ADissolveOnTheCutBlocksTheBridge) {
  const struct {
    double dissolveAt;
    bool blocks;
  } cases[] = {{12.45, true}, {12.65, false}, {12.6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dissolveAt);
    freshStudio();
    twoShots(12.5);
    store.mutate([&](ProjectState& s) {
      s.transitions.append(Transition{{}, 1, c.dissolveAt, 1});
    });
    const ProjectState before = doc();
    const QJsonObject result =
        run("generate_transition", {{"prompt", "ink in water"}, {"atCutSeconds", 12.5}});
    if (c.blocks) {
      EXPECT_EQ(result, (QJsonObject{{"error", VideoTools::Text::dissolveOnCut}}));
      EXPECT_EQ(doc(), before);
      EXPECT_TRUE(submits().isEmpty());
    } else {
      EXPECT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    }
  }
}

TEST_F(VideoToolsTest, ACutThatMovesDuringTheRenderGetsNoBridge) {
  const struct {
    const char* name;
    std::function<void(ProjectState&)> edit;
    QString error;
  } cases[] = {
      {"A trimmed shorter", [](ProjectState& s) { s.clips[0].sourceDuration = 3; },
       VideoTools::Text::cutMoved},
      {"both moved later",
       [](ProjectState& s) {
         for (qsizetype i = 0; i < s.clips.size(); ++i) s.clips[i].timelineStart += 2;
       },
       VideoTools::Text::cutMoved},
      {"B deleted", [](ProjectState& s) { s.clips.removeAt(1); }, VideoTools::Text::clipGone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudio();
    studio->jobs->pollsToFinish = 2;
    twoShots(4);
    bool edited = false;
    studio->onWait = [&] {
      if (edited) return;
      edited = true;
      store.mutate(c.edit);
    };
    const QJsonObject result =
        run("generate_transition", {{"prompt", "a whip pan"}, {"atCutSeconds", 4}});
    ASSERT_TRUE(edited);
    EXPECT_EQ(result.value("error").toString(), c.error);
    // The timeline as the user left it; the rendered file in the library.
    EXPECT_EQ(doc().clips.size(), c.error == VideoTools::Text::clipGone ? 1 : 2);
    EXPECT_FALSE(clipNamed("transition: a whip pan"));
    ASSERT_EQ(doc().library.size(), 3);
    EXPECT_EQ(result.value("mediaId").toString(), idOf(doc().library[2].id));
    EXPECT_TRUE(stores.video().groups.isEmpty());
  }
}

TEST_F(VideoToolsTest, StopMidPollSendsNoFurtherPollAndWritesNothing) {
  twoShots(4);
  studio->jobs->pollsToFinish = 50;
  const ProjectState before = doc();
  const qsizetype steps = undoSteps();
  auto cancel = std::make_shared<CancelSignal>();
  studio->onWait = [&] {
    if (studio->stand.videoRequests("status").size() == 1) cancel->cancel();
  };
  QJsonObject result;
  {
    const ToolCallCancel::Scope scope(cancel);
    QCoro::Task<ToolResult> running =
        ToolDispatch::run(ToolContext{.store = &store, .takes = &stores}, "generate_transition",
                          {{"prompt", "a whip pan"}, {"atCutSeconds", 4}});
    result = AgentTestSupport::await(std::move(running), 60000).json.toObject();
  }
  EXPECT_EQ(result, EditTools::stoppedError());
  EXPECT_EQ(studio->stand.videoRequests("status").size(), 1);
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_TRUE(stores.video().groups.isEmpty());
  // The job is kept for the next identical call.
  const QStringList left = QDir(VideoGen::videosDirectory()).entryList({"*.request"}, QDir::Files);
  EXPECT_EQ(left.size(), 1);
}

TEST_F(VideoToolsTest, FailuresBeforeAndDuringTheRender) {
  twoShots(4);
  EXPECT_EQ(run("generate_transition", {{"atCutSeconds", 4}}),
            (QJsonObject{{"error", VideoTools::Text::transitionPromptRequired}}));
  EXPECT_EQ(run("generate_transition", {{"prompt", ""}, {"atCutSeconds", 4}}),
            (QJsonObject{{"error", VideoTools::Text::transitionPromptRequired}}));
  // The service's own words.
  studio->jobs->submitReplies.append(
      Reply::json(200, QJsonObject{{"error", "Content policy: faces"}}));
  const ProjectState before = doc();
  const QJsonObject policy =
      run("generate_transition", {{"prompt", "a whip pan"}, {"atCutSeconds", 4}});
  EXPECT_EQ(policy.value("error").toString(), "Content policy: faces");
  EXPECT_EQ(policy.value("retryable"), QJsonValue(true));
  EXPECT_EQ(doc(), before);
  // A shot whose file is not the project's: its frame is not read.
  store.mutate([](ProjectState& s) { s.library.removeAt(1); });
  const QJsonObject refused =
      run("generate_transition", {{"prompt", "a whip pan"}, {"atCutSeconds", 4}});
  EXPECT_TRUE(refused.value("error").toString().contains(FrameCapture::Reason::notAllowed))
      << refused.value("error").toString().toStdString();
  EXPECT_EQ(submits().size(), 1);  // the one the service refused
}

TEST_F(VideoToolsTest, ARenderFailureSaysWhetherAnotherTryCanHelp) {
  // A refusal of the service may go right on a second try; with nobody signed
  // in it never will, and the result says so before another paid call.
  const struct {
    const char* name;
    const char* tool;
    bool signedIn;
    int status;
    const char* cause;
    bool retryable;
  } cases[] = {
      // A refused render is a failed generation request, as a refused
      // music bed is.
      {"a scene the service refused", "generate_video", true, 200, "generation_failed", true},
      {"a bridge the service refused", "generate_transition", true, 200, "generation_failed", true},
      {"a scene the service failed", "generate_video", true, 500, "generation_failed", true},
      {"a bridge the service failed", "generate_transition", true, 500, "generation_failed", true},
      {"a scene signed out", "generate_video", false, 200, "not_configured", false},
      {"a bridge signed out", "generate_transition", false, 200, "not_configured", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudio();
    twoShots(4);
    studio->signedIn = c.signedIn;
    studio->jobs->submitReplies.append(
        Reply::json(c.status, QJsonObject{{"error", "Content policy: faces"}}));
    const ProjectState before = doc();
    const QJsonObject failed = run(c.tool, {{"prompt", "a whip pan"}, {"atCutSeconds", 4}});
    EXPECT_EQ(failed.value("error").toString(),
              c.signedIn ? QStringLiteral("Content policy: faces")
                         : QStringLiteral("Video generation isn't set up yet. Sign in."));
    EXPECT_EQ(failed.value("cause").toString(), c.cause);
    EXPECT_EQ(failed.value("retryable"), QJsonValue(c.retryable));
    EXPECT_EQ(failed.contains("note"), !c.retryable);
    if (!c.retryable)
      EXPECT_TRUE(failed.value("note").toString().startsWith(
          QStringLiteral("This will fail the same way again \u2014 do not retry it.")));
    EXPECT_EQ(submits().size(), c.signedIn ? 1 : 0);
    EXPECT_EQ(doc(), before);
  }
}

TEST_F(VideoToolsTest, PreviewShowsBothSidesOfTheCut) {
  const QString landscape = movieFile("wide.mp4", "1920x1080", 1);
  const QString portrait = movieFile("tall.mp4", "1080x1920", 1);
  ASSERT_FALSE(landscape.isEmpty() || portrait.isEmpty());
  const struct {
    const char* name;
    QString left, right;
    QSize size;
  } cases[] = {
      {"two 1920x1080 frames", landscape, landscape, {1286, 360}},
      {"portrait beside landscape", portrait, landscape, {849, 360}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {shot(c.left, "Interview \"wide\"", 0, 0.5, 0.2), shot(c.right, "B-roll", 0.5, 0.5)};
    s.library = {assetOf(landscape, 1), assetOf(portrait, 1)};
    load(s);
    const ProjectState before = doc();
    const ToolResult r = call("preview_cut", {{"atCutSeconds", 0.5}});
    ASSERT_TRUE(r.isImage()) << QJsonDocument(r.json.toObject()).toJson().toStdString();
    EXPECT_EQ(r.mediaType, "image/jpeg");
    const QImage joined = QImage::fromData(QByteArray::fromBase64(r.base64.toLatin1()), "JPEG");
    EXPECT_EQ(joined.size(), c.size);
    EXPECT_EQ(r.text,
              "Cut at 0.5s \u2014 LEFT: last frame of \"Interview \"wide\"\" \u00b7 RIGHT: first "
              "frame of \"B-roll\". Write the transition prompt from what these frames actually "
              "show.");
    // The stripe between them is black.
    EXPECT_LT(qGray(joined.pixel(c.size.width() - 643, 180)), 24);
    EXPECT_EQ(doc(), before);
  }

  // Whole cut times keep one decimal; a missing file is a read failure.
  ProjectState s;
  s.clips = {shot(landscape, "A", 0, 7), shot(landscape + ".gone", "B", 7, 1)};
  s.library = {assetOf(landscape, 1), assetOf(landscape + ".gone", 1)};
  load(s);
  const ToolResult missing = call("preview_cut", {{"atCutSeconds", 7}});
  ASSERT_FALSE(missing.isImage());
  EXPECT_TRUE(missing.json.toObject().value("error").toString().startsWith(
      "Couldn't read the boundary frames: "));
  EXPECT_EQ(call("preview_cut", {{"atCutSeconds", 3}}).json.toObject().value("error").toString(),
            VideoTools::Text::noCut);
  EXPECT_FALSE(VideoTools::sideBySide("not a picture", "nor this"));
}

TEST_F(VideoToolsTest, ScenesLandInTheLibraryOnly) {
  const struct {
    const char* name;
    QJsonObject input;
    int seconds;
    bool sound;
  } cases[] = {
      {"no duration", {}, 4, false},
      {"6.9 s", {{"durationSeconds", 6.9}}, 6, false},
      {"the text 6", {{"durationSeconds", "6"}}, 4, false},
      {"with sound", {{"withSound", true}}, 4, true},
      {"a number as the still: a scene", {{"animateAssetId", 3}}, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudio();
    twoShots(4, 5, CanvasRatio::vertical);
    const ProjectState before = doc();
    QJsonObject input = c.input;
    input.insert("prompt", "fog rolling over a pier at dawn, slow dolly in");
    const QJsonObject result = run("generate_video", input);
    ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    ASSERT_EQ(submits().size(), 1);
    EXPECT_EQ(submits()[0].value("durationSec").toInt(), c.seconds);
    EXPECT_EQ(submits()[0].value("mode").toString(), "scene");
    EXPECT_EQ(submits()[0].value("audio").toBool(), c.sound);
    EXPECT_EQ(submits()[0].value("aspect").toString(), "9:16");
    EXPECT_FALSE(submits()[0].contains("startFrame"));
    // The library gained the file; the timeline is as it was.
    EXPECT_EQ(doc().clips, before.clips);
    ASSERT_EQ(doc().library.size(), 3);
    const MediaAsset& made = doc().library[2];
    EXPECT_EQ(result.value("mediaId").toString(), idOf(made.id));
    EXPECT_EQ(result.value("name").toString(), made.name);
    EXPECT_EQ(result.value("durationSeconds").toDouble(), made.duration);
    EXPECT_TRUE(result.value("note").toString().endsWith(
        c.sound ? "It carries native audio."
                : "It is silent \u2014 layer generate_sfx / generate_music deliberately if the "
                  "shot needs sound."));
  }

  // The same request again: the cached file, already in the library.
  const qsizetype library = doc().library.size();
  EXPECT_TRUE(run("generate_video", {{"prompt", "fog rolling over a pier at dawn, slow dolly in"},
                                     {"animateAssetId", 3}})
                  .value("ok")
                  .toBool());
  EXPECT_EQ(doc().library.size(), library);
  EXPECT_EQ(submits().size(), 1);

  EXPECT_EQ(run("generate_video", {{"prompt", ""}}),
            (QJsonObject{{"error", VideoTools::Text::scenePromptRequired}}));
}

TEST_F(VideoToolsTest, StillsAreAnimatedOnlyFromLibraryImages) {
  twoShots(4);
  static QTemporaryDir dir;
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  const QString png = dir.filePath("still.png");
  ASSERT_TRUE(picture.save(png));
  const QString broken = dir.filePath("broken.png");
  MediaFiles::writeAll(broken, "not a picture");
  const QString heic = dir.filePath("still.heic");
  QImage other = picture;
  other.fill(QColor(30, 60, 220));  // another still: another request
  const bool haveHeic = HeifStill::write(other, heic);
  store.mutate([&](ProjectState& s) {
    s.library.append(assetOf(png, 0, true));
    s.library.append(assetOf(broken, 0, true));
    if (haveHeic) s.library.append(assetOf(heic, 0, true));
  });
  const ProjectState& d = doc();
  const QString video = idOf(d.library[0].id), still = idOf(d.library[2].id),
                unreadable = idOf(d.library[3].id);
  const QString prompt = QStringLiteral("the poster's colours start to drip");

  EXPECT_EQ(run("generate_video", {{"prompt", prompt}, {"animateAssetId", video}}),
            (QJsonObject{{"error", VideoTools::Text::notAnImage}}));
  EXPECT_EQ(run("generate_video", {{"prompt", prompt}, {"animateAssetId", ""}}),
            (QJsonObject{{"error", VideoTools::Text::notAnImage}}));
  EXPECT_EQ(run("generate_video", {{"prompt", prompt}, {"animateAssetId", unreadable}}),
            (QJsonObject{{"error", VideoTools::Text::unreadableImage}}));
  EXPECT_TRUE(submits().isEmpty());

  QStringList ids{still};
  if (haveHeic) ids.append(idOf(d.library[4].id));
  for (const QString& id : ids) {
    SCOPED_TRACE(id.toStdString());
    const qsizetype sent = submits().size();
    const QJsonObject result = run("generate_video", {{"prompt", prompt}, {"animateAssetId", id}});
    ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    ASSERT_EQ(submits().size(), sent + 1);
    const QJsonObject submit = submits().last();
    EXPECT_EQ(submit.value("mode").toString(), "animate");
    const QImage sentStill = QImage::fromData(
        QByteArray::fromBase64(submit.value("startFrame").toString().section(',', 1).toLatin1()),
        "JPEG");
    EXPECT_EQ(sentStill.size(), QSize(64, 48));
  }
}

TEST_F(VideoToolsTest, RefiningTheLiveAudition) {
  twoShots(4);
  struct Asked {
    QList<VideoGen::TransitionRequest> requests;
  };
  auto asked = std::make_shared<Asked>();
  stores.video().setGenerator(
      [asked](VideoGen::TransitionRequest r) -> QCoro::Task<Result<VideoGen::GeneratedVideo>> {
        asked->requests.append(r);
        co_return QorError::hostedFailed(QStringLiteral("declined by the test"));
      });
  VideoTakes& takes = stores.video();
  const QDateTime t0 = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);
  auto group = [&](const QString& id, QDateTime at, bool kept, bool generating) {
    VideoTakes::Group g;
    g.id = id;
    g.createdAt = at;
    g.prompt = "ink in water";
    g.cutSeconds = 4;
    g.durationSec = 5;
    g.startJPEG = "s";
    g.endJPEG = "e";
    g.takes = {{0, QUrl::fromLocalFile(wide), "ink in water", 5}};
    g.isKept = kept;
    g.isGenerating = generating;
    g.model = "cinematic";
    return g;
  };
  const struct {
    const char* name;
    QList<VideoTakes::Group> groups;
    QJsonObject input;
    QString error;
  } refusals[] = {
      {"no prompt", {group("g1", t0, false, false)}, {}, VideoTools::Text::refinePromptRequired},
      {"a blank prompt",
       {group("g1", t0, false, false)},
       {{"prompt", "  \n"}},
       VideoTools::Text::refinePromptRequired},
      {"no group", {}, {{"prompt", "liquid metal"}}, VideoTools::Text::nothingToRefine},
      {"every group kept",
       {group("g1", t0, true, false)},
       {{"prompt", "liquid metal"}},
       VideoTools::Text::nothingToRefine},
      {"the newest still rendering",
       {group("g1", t0, false, false), group("g2", t0.addSecs(5), false, true)},
       {{"prompt", "liquid metal"}},
       VideoTools::Text::stillRendering},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    QMap<QString, VideoTakes::Group> all;
    for (const VideoTakes::Group& g : c.groups) all.insert(g.id, g);
    takes.setGroups(all);
    EXPECT_EQ(run("refine_transition", c.input), (QJsonObject{{"error", c.error}}));
    EXPECT_TRUE(asked->requests.isEmpty());
  }

  // The newest live group (a kept newer one does not count) gets one take.
  takes.setGroups({{"g1", group("g1", t0, false, false)},
                   {"g2", group("g2", t0.addSecs(5), false, false)},
                   {"g3", group("g3", t0.addSecs(9), true, false)}});
  const QJsonObject result = run("refine_transition", {{"prompt", "liquid metal"}});
  EXPECT_EQ(result, (QJsonObject{{"ok", true},
                                 {"groupId", "g2"},
                                 {"prompt", "liquid metal"},
                                 {"note", VideoTools::Text::refineNote}}));
  ASSERT_EQ(asked->requests.size(), 1);
  EXPECT_EQ(asked->requests[0].prompt, "liquid metal");
  EXPECT_EQ(asked->requests[0].model, "cinematic");
  EXPECT_EQ(asked->requests[0].variant, 1);
  EXPECT_EQ(asked->requests[0].startJPEG, "s");
  EXPECT_EQ(takes.groups["g2"].prompt, "liquid metal");
  EXPECT_EQ(takes.groups["g2"].error, "declined by the test");
  EXPECT_EQ(takes.groups.size(), 3);
  takes.groups.clear();
}

TEST(VideoToolsLimits, TheGenerationToolsOutlastTheClientsDeadline) {
  EXPECT_EQ(ToolCallRules::sequentialSeconds("generate_video"), 780);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("generate_transition"), 780);
  EXPECT_GT(ToolCallRules::sequentialSeconds("generate_transition"),
            double(VideoGen::kGiveUpAfter.count()));
  // The refinement returns as soon as the take has started.
  EXPECT_EQ(ToolCallRules::sequentialSeconds("refine_transition"), 600);
}
