// The subject tools and the matte preparation, with the tracker, the frame
// reader, the detector and the matte cache stood in: which modes subject
// words give, the status lines, what each tool reads, clamps, refuses and
// writes, and how tracking outcomes become notes.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/NotificationHub.h"
#include "support/AgentTestSupport.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TrackOutcome = SubjectMasking::TrackOutcome;
using TrackSummary = SubjectMasking::TrackSummary;

// Tools run through the dispatch over a real store and player.
struct SubjectHarness {
  ProjectStore store;
  PlaybackController playback;
  std::shared_ptr<ToolServices> standIns =
      std::make_shared<ToolServices>(*ToolServices::defaults());
  SubjectHarness() { playback.attach(store); }
  void load(const ProjectState& state) { store.load(state); }
  ToolServices& tools() { return *standIns; }
  QJsonObject run(const QString& name, const QJsonObject& input = {}) {
    ToolContext context{&store, &playback};
    context.services = standIns;
    return AgentTestSupport::await(ToolDispatch::run(context, name, input)).json.toObject();
  }
  qsizetype undoSteps() const { return store.undoStack().size(); }
};

QString clipIdText(const QUuid& id) { return uuidText(id); }
QString errorText(const QJsonObject& result) { return result.value("error").toString(); }
QJsonObject errorResult(const QString& text) { return QJsonObject{{"error", text}}; }

struct TrackCall {
  QUrl url;
  double from = 0;
  double to = 0;
  QString prompt;
  double threshold = 0;
};

// Stand-ins for every service, in the calls' own record.
struct SubjectTest : ::testing::Test {
  TestSupport::SandboxHome home;  // the footage below may be sent
  QTemporaryDir dir;
  SubjectHarness h;
  bool signedIn = false;
  bool hosted = true;
  double cover = 0;
  QList<TrackCall> tracked;
  std::function<TrackOutcome(const TrackCall&)> answer = [](const TrackCall& c) {
    return TrackOutcome{TrackSummary{c.prompt, 100, 100, 1.5}, {}};
  };
  QList<double> framesAsked;
  bool decodes = true;
  SubjectSegmenter::Detection found;
  QList<QUrl> baked;
  QStringList whispers;
  ObserverToken listening;

  void SetUp() override {
    SubjectMasking::Services& s = h.tools().subjects;
    s.signedIn = [this] { return signedIn; };
    s.hostedTracking = [this] { return hosted; };
    s.track = [this](QUrl url, double from, double to, QString prompt, double threshold,
                     CancelFlag) -> QCoro::Task<TrackOutcome> {
      const TrackCall call{url, from, to, prompt, threshold};
      tracked.append(call);
      co_return answer(call);
    };
    s.frame = [this](const QUrl&, double seconds) -> std::optional<QImage> {
      framesAsked.append(seconds);  // one call at a time: the tool awaits it
      if (!decodes) return std::nullopt;
      return QImage(16, 9, QImage::Format_RGB32);
    };
    s.detect = [this](const QImage&) { return found; };
    s.coverage = [this](const QUrl&, double, double, const SubjectMaskMode&, std::optional<int>) {
      return cover;
    };
    s.prebake = [this](const QUrl& url, double, double, const SubjectMaskMode&, std::optional<int>,
                       std::function<void(double)> progress) {
      baked.append(url);
      progress(0.5);
      progress(1);
      progress(1);
    };
    // The text and effect tools read subject words with these too.
    h.tools().storeEdits = StoreEdits::standardServices(s);
    listening = NotificationHub::shared().addObserver(
        "qor.agentWhisper", [this](const QVariant& v) { whispers.append(v.toString()); });
  }
  void TearDown() override { NotificationHub::shared().removeObserver(listening); }
  // The stand-ins the calls are given.
  SubjectMasking::Services& subjects() { return h.tools().subjects; }

  // A footage clip whose source file exists (empty: only its presence
  // counts here).
  VideoClip footage(const QString& name, double start = 0, double length = 10, qint64 track = 0) {
    const QString path = dir.filePath(name + ".mp4");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return RecordBuilders::videoClip(start, length, track, QUrl::fromLocalFile(path), name);
  }
  void loadClips(const QList<VideoClip>& clips, const QSet<qint64>& locked = {}) {
    ProjectState s;
    s.clips = clips;
    s.lockedVideoTracks = locked;
    h.load(s);
  }
  const VideoClip& first() const { return h.store.state().clips.first(); }
};

SubjectSegmenter::Subject subject(const char* kind, double x, double y, double w, double hgt,
                                  std::optional<int> index = std::nullopt) {
  return {x, y, w, hgt, QString::fromLatin1(kind), index, w * hgt};
}

// ---- matte preparation ----

TEST_F(SubjectTest, SubjectWordsBecomeMatteModes) {
  struct Case {
    const char* name;
    QJsonValue value;
    bool signedIn;
    bool hosted;
    const char* mode;
  };
  const Case cases[] = {
      {"nothing, signed out", QJsonValue(), false, true, "person"},
      {"nothing, signed in", QJsonValue(), true, true, "track:person"},
      {"a number, signed in", 5, true, true, "track:person"},
      {"empty, signed out", "", false, true, "person"},
      {"prefixed", "track:phone", true, true, "track:phone"},
      {"capitals", "Phone", true, true, "track:phone"},
      {"prefixed foreground", "track:foreground", true, true, "foreground"},
      {"capital prefix stays", "Track:Phone", true, true, "track:track:phone"},
      {"objects and a space, signed in", "Objects ", true, true, "foreground"},
      {"objects and a space, signed out", "Objects ", false, true, "foreground"},
      {"a thing signed out", "the red bag", false, true, "foreground"},
      {"a person signed out", "the man", false, true, "person"},
      {"hosted tracking off", "the red bag", true, false, "foreground"},
      {"hosted tracking off, nothing", QJsonValue(), true, false, "person"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signedIn = c.signedIn;
    hosted = c.hosted;
    EXPECT_EQ(SubjectMasking::subjectMode(subjects(), c.value).rawValue(),
              QString::fromLatin1(c.mode));
  }
}

TEST_F(SubjectTest, BehindSubjectReadsOffOnAndNotGiven) {
  using Behind = std::optional<std::optional<SubjectMaskMode>>;
  const Behind off{std::optional<SubjectMaskMode>{}};
  const Behind person{std::optional<SubjectMaskMode>{SubjectMaskMode::person()}};
  const struct {
    const char* name;
    QJsonValue value;
    Behind expected;
  } cases[] = {
      {"absent", QJsonValue(QJsonValue::Undefined), std::nullopt},
      {"a number", 5, std::nullopt},
      {"spaced OFF", " OFF ", off},
      {"tabbed no", "\tno", off},
      {"blank", "  ", off},
      {"false", false, off},
      {"Yes", "Yes", person},
      {"true", true, person},
      {"a thing, signed out", "the dog", Behind{SubjectMaskMode::foreground()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubjectMasking::behindSubjectMode(subjects(), c.value), c.expected);
  }
  signedIn = true;
  EXPECT_EQ(SubjectMasking::behindSubjectMode(subjects(), "Yes"),
            (Behind{SubjectMaskMode::tracked("person")}));
}

TEST_F(SubjectTest, MatteStatusEstimatesTheBakeLeft) {
  const VideoClip ten = footage("ten", 0, 10);
  const VideoClip short_ = footage("short", 0, 0.2);
  const SubjectMaskMode person = SubjectMaskMode::person();
  const struct {
    const char* name;
    VideoClip clip;
    double cover;
    SubjectMaskMode mode;
    QString status;
  } cases[] = {
      {"40 % of 10 s", ten, 0.4, person,
       "matte baking in the background (~9s; the preview tracks with the nearest frame "
       "meanwhile, export is exact)"},
      {"half of 10 s rounds up", ten, 0.5, person,
       "matte baking in the background (~8s; the preview tracks with the nearest frame "
       "meanwhile, export is exact)"},
      {"99.5 %", ten, 0.995, person, "matte baked for the whole clip"},
      {"0.2 s, nothing stored", short_, 0, SubjectMaskMode::foreground(),
       "matte baking in the background (~1s; the preview tracks with the nearest frame "
       "meanwhile, export is exact)"},
      {"tracked, done", ten, 0.99, SubjectMaskMode::tracked("phone"),
       "subject tracked through the whole clip"},
      {"tracked, missing", ten, 0.5, SubjectMaskMode::tracked("phone"),
       "tracking \"phone\" through the clip on qor's servers (about real time; the on-device "
       "person matte shows meanwhile if the subject is a person)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cover = c.cover;
    EXPECT_EQ(SubjectMasking::matteStatus(subjects(), c.clip, c.mode, std::nullopt), c.status);
  }
}

TEST_F(SubjectTest, PrebakeStartsWorkOnlyWhereMattesAreMissing) {
  const VideoClip clip = footage("walk");
  cover = 0.99;
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::person(), std::nullopt, {});
  signedIn = true;
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::tracked("ball"), std::nullopt,
                                {});
  TestSupport::pump(20);
  EXPECT_TRUE(baked.isEmpty());
  EXPECT_TRUE(tracked.isEmpty());
  EXPECT_TRUE(whispers.isEmpty());

  // An on-device bake whispers once when done.
  cover = 0.3;
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::person(), std::nullopt, {});
  EXPECT_EQ(baked, QList<QUrl>{clip.sourceURL});
  EXPECT_EQ(whispers, QStringList{"subject matte for walk is baked \u2014 frame-accurate on "
                                  "playback and export"});

  // Mattes that could not be saved are not called baked.
  whispers.clear();
  subjects().writeFailure = [](const QUrl&) {
    return std::optional<QString>("Couldn't save \"12.png\": the disk is full.");
  };
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::person(), std::nullopt, {});
  EXPECT_EQ(whispers, QStringList{"couldn't save the subject matte for walk: Couldn't save "
                                  "\"12.png\": the disk is full."});
  subjects().writeFailure = {};

  // A tracked one tracks in the background and whispers its outcome.
  whispers.clear();
  answer = [](const TrackCall&) { return TrackOutcome{TrackSummary{"ball", 50, 12, 3}, {}}; };
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::tracked("ball"), std::nullopt,
                                {});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !whispers.isEmpty(); }));
  EXPECT_EQ(whispers.first(),
            "\"ball\" tracked through walk \u2014 12/50 frames have it; "
            "playback and export are frame-accurate now");
  EXPECT_EQ(tracked.size(), 1);
  EXPECT_EQ(tracked.first().threshold, 0.5);

  // Switched off, nothing leaves the device.
  hosted = false;
  SubjectMasking::prebakeMattes(subjects(), clip, SubjectMaskMode::tracked("ball"), std::nullopt,
                                {});
  TestSupport::pump(20);
  EXPECT_EQ(tracked.size(), 1);

  // Nor does footage the upload rule refuses (a hidden folder).
  hosted = true;
  VideoClip hidden = clip;
  hidden.sourceURL = QUrl::fromLocalFile(dir.filePath(".hidden/walk.mov"));
  SubjectMasking::prebakeMattes(subjects(), hidden, SubjectMaskMode::tracked("ball"), std::nullopt,
                                {});
  TestSupport::pump(20);
  EXPECT_EQ(tracked.size(), 1);
}

TEST_F(SubjectTest, TextBehindTheSubjectReportsItsFootagesMatte) {
  loadClips({footage("walk", 0, 10)});
  cover = 0;
  const QJsonObject over =
      h.run("add_text", {{"content", "Title"}, {"atSeconds", 2}, {"behindSubject", true}});
  EXPECT_EQ(over.value("behindSubject"), "person") << errorText(over).toStdString();
  EXPECT_EQ(over.value("matte"),
            "matte baking in the background (~15s; the preview tracks with the nearest frame "
            "meanwhile, export is exact)");
  EXPECT_EQ(baked, QList<QUrl>{first().sourceURL});

  const QJsonObject past =
      h.run("add_text", {{"content", "Later"}, {"atSeconds", 20}, {"behindSubject", "yes"}});
  EXPECT_EQ(past.value("matte"),
            "no footage under this text yet \u2014 it will render in front until there is");
  EXPECT_EQ(baked.size(), 1);
}

// ---- detect_subjects ----

TEST_F(SubjectTest, DetectReadsTheClampedFrame) {
  VideoClip clip = footage("walk", 10, 4);  // 10…14 on the timeline
  clip.sourceStart = 2;
  VideoClip still = footage("still", 20, 4);
  still.speed = 0;  // plays, and is read, at 1
  VideoClip back = footage("back", 30, 4);
  back.sourceStart = 1;
  back.speed = -2;  // plays, and is read, at 1
  loadClips({clip, still, back});
  const QString id = clipIdText(clip.id);
  const struct {
    const char* name;
    QJsonObject input;
    double at;
    double source;
  } cases[] = {
      {"before the clip", {{"clipId", id}, {"atSeconds", 3}}, 10, 2},
      {"at its end", {{"clipId", id}, {"atSeconds", 14}}, 13.99, 5.99},
      {"no time, playhead outside", {{"clipId", id}}, 12, 4},
      {"lower-case id", {{"clipId", id.toLower()}, {"atSeconds", 11}}, 11, 3},
      {"speed 0", {{"clipId", clipIdText(still.id)}, {"atSeconds", 22}}, 22, 2},
      {"negative speed", {{"clipId", clipIdText(back.id)}, {"atSeconds", 33}}, 33, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    framesAsked.clear();
    const QJsonObject r = h.run("detect_subjects", c.input);
    EXPECT_DOUBLE_EQ(r.value("atSeconds").toDouble(), c.at);
    ASSERT_EQ(framesAsked.size(), 1);
    EXPECT_NEAR(framesAsked.first(), c.source, 1e-9);
  }
  h.playback.seek(13);
  framesAsked.clear();
  EXPECT_EQ(h.run("detect_subjects", {{"clipId", id}}).value("atSeconds"), 13);

  for (const QJsonObject& bad : {QJsonObject{}, QJsonObject{{"clipId", "nope"}},
                                 QJsonObject{{"clipId", clipIdText(QUuid::createUuid())}}})
    EXPECT_EQ(h.run("detect_subjects", bad), errorResult("No footage clip with that id"));
  decodes = false;
  EXPECT_EQ(h.run("detect_subjects", {{"clipId", id}}),
            errorResult("Could not read a frame from walk"));
}

TEST_F(SubjectTest, DetectAdvisesOnPeopleFacesAndObjects) {
  loadClips({footage("walk")});
  const QString id = clipIdText(first().id);
  found.people = {subject("person", 0.5, 0.6, 0.3, 0.8, 0)};
  found.faces = {subject("face", 0.5, 0.25, 0.1, 0.1, 0)};
  found.objects = {subject("object", 0.2, 0.2, 0.1, 0.1)};
  QJsonObject r = h.run("detect_subjects", {{"clipId", id}, {"atSeconds", 1}});
  EXPECT_EQ(r.value("advice"),
            "1 person in frame \u2014 subject mode 'person' will matte them with clean hair and "
            "shoulder edges and follow them frame by frame. Face centred at x 0.50, y 0.25 (top "
            "0.20). Text behind the head reads best level with the face (y \u2248 0.25) and large "
            "enough to show past the head on the left \u2014 or centred and bigger than the head "
            "so it peeks out both sides.");
  const QJsonObject face = r.value("faces").toArray().first().toObject();
  EXPECT_EQ(face.value("top"), 0.2);
  EXPECT_EQ(face.value("bottom"), 0.3);
  EXPECT_EQ(face.value("index"), 0);
  const QJsonObject object = r.value("objects").toArray().first().toObject();
  EXPECT_FALSE(object.contains("index"));
  EXPECT_FALSE(object.contains("top"));
  EXPECT_EQ(r.value("people").toArray().first().toObject().value("areaPct"), 24);
  EXPECT_EQ(r.value("coordinates"), "Fractions of the frame, y down (0 = top), like text x/y.");

  found.people = {subject("person", 0.2, 0.5, 0.2, 0.8), subject("person", 0.5, 0.5, 0.2, 0.8),
                  subject("person", 0.8, 0.5, 0.2, 0.8)};
  found.faces = {subject("face", 0.3, 0.2, 0.1, 0.1)};
  r = h.run("detect_subjects", {{"clipId", id}});
  EXPECT_TRUE(r.value("advice").toString().startsWith(
      "3 people in frame \u2014 subject mode 'person' will matte all of them"));
  EXPECT_TRUE(r.value("advice").toString().contains("on the right \u2014"));

  found.people.clear();  // faces alone say nothing of faces
  EXPECT_EQ(h.run("detect_subjects", {{"clipId", id}}).value("advice"),
            "No people; 1 foreground object(s). Use subject mode 'foreground' (subjectIndex "
            "picks one).");
  found.objects.clear();
  EXPECT_EQ(h.run("detect_subjects", {{"clipId", id}}).value("advice"),
            "Nothing segmentable in this frame \u2014 a subject mask here would apply to the "
            "whole frame.");
  EXPECT_EQ(h.undoSteps(), 0);
}

// ---- track_subject ----

TEST_F(SubjectTest, TrackChecksClipThenSubjectThenSignIn) {
  loadClips({footage("walk")});
  const QString id = clipIdText(first().id);
  EXPECT_EQ(h.run("track_subject", {{"clipId", "x"}, {"subject", " "}}),
            errorResult("No footage clip with that id"));
  EXPECT_EQ(h.run("track_subject", {{"clipId", id}, {"subject", " \n "}}),
            errorResult("subject required \u2014 say what to track"));
  EXPECT_EQ(h.run("track_subject", {{"clipId", id}, {"subject", "ball"}}),
            errorResult("Tracking runs on qor's servers \u2014 the user needs to be signed in. The "
                        "on-device 'person' matte still works via grade_subject."));
  signedIn = true;
  hosted = false;
  EXPECT_TRUE(errorText(h.run("track_subject", {{"clipId", id}, {"subject", "ball"}}))
                  .contains("mattes stay on this device"));
  EXPECT_TRUE(tracked.isEmpty());
  EXPECT_TRUE(whispers.isEmpty()) << "nothing was uploaded";
}

TEST_F(SubjectTest, TrackAnnouncesTheUploadAndStopsWithTheCall) {
  loadClips({footage("walk")});
  signedIn = true;
  CancelFlag handed;
  subjects().track = [&](QUrl, double, double, QString prompt, double,
                         CancelFlag cancel) -> QCoro::Task<TrackOutcome> {
    handed = cancel;
    co_return TrackOutcome{TrackSummary{prompt, 10, 10, 1}, {}};
  };
  auto stop = std::make_shared<CancelSignal>();
  {
    const ToolCallCancel::Scope scope(stop);
    h.run("track_subject", {{"clipId", clipIdText(first().id)}, {"subject", "ball"}});
  }
  ASSERT_EQ(whispers.size(), 1);
  EXPECT_TRUE(whispers.first().contains("walk")) << whispers.first().toStdString();
  EXPECT_TRUE(whispers.first().contains("qor's servers"));
  EXPECT_FALSE(handed.isCancelled());
  stop->cancel();
  EXPECT_TRUE(handed.isCancelled()) << "the call's stop reaches the tracker";

  // A range that already holds the matte is answered without an upload.
  whispers.clear();
  cover = 0.95;
  h.run("track_subject", {{"clipId", clipIdText(first().id)}, {"subject", "ball"}});
  EXPECT_TRUE(whispers.isEmpty());
}

TEST_F(SubjectTest, TrackClampsTheThresholdAndNotesLowPresence) {
  VideoClip clip = footage("walk", 5, 4);
  clip.sourceStart = 3;
  clip.speed = 2;  // the whole source range is tracked, whatever the speed
  loadClips({clip});
  signedIn = true;
  const QString id = clipIdText(clip.id);
  const struct {
    const char* name;
    QJsonValue threshold;
    double used;
  } thresholds[] = {{"low", 0.05, 0.1}, {"high", 2, 0.9}, {"text", "x", 0.5}, {"kept", 0.3, 0.3}};
  for (const auto& c : thresholds) {
    SCOPED_TRACE(c.name);
    tracked.clear();
    h.run("track_subject",
          {{"clipId", id}, {"subject", "The Red   Bag"}, {"threshold", c.threshold}});
    ASSERT_EQ(tracked.size(), 1);
    EXPECT_EQ(tracked.first().threshold, c.used);
    EXPECT_EQ(tracked.first().prompt, "the red bag");
    EXPECT_EQ(tracked.first().from, 3);
    EXPECT_EQ(tracked.first().to, 7);
  }

  const struct {
    const char* name;
    int frames, with;
    qint64 pct;
    bool note;
  } presence[] = {{"29 of 100", 100, 29, 29, true},
                  {"30 of 100", 100, 30, 30, false},
                  {"nothing tracked", 0, 0, 0, true}};
  for (const auto& c : presence) {
    SCOPED_TRACE(c.name);
    answer = [&c](const TrackCall& t) {
      return TrackOutcome{TrackSummary{t.prompt, c.frames, c.with, 12.34567}, {}};
    };
    const QJsonObject r = h.run("track_subject", {{"clipId", id}, {"subject", "The Red   Bag"}});
    EXPECT_EQ(r.value("ok"), true);
    EXPECT_EQ(r.value("subject"), "track:the red bag");
    EXPECT_EQ(r.value("coveragePct"), c.pct);
    EXPECT_EQ(r.value("seconds"), 12.346);
    EXPECT_EQ(r.contains("note"), c.note);
    if (c.note)
      EXPECT_EQ(r.value("note"), "The subject is only in " + QString::number(c.pct) +
                                     "% of frames \u2014 fine if it enters/leaves; if it should be "
                                     "there throughout, retry with threshold 0.3 or different "
                                     "words.");
    EXPECT_EQ(r.value("next"),
              "Pass subject 'the red bag' to grade_subject / add_clip_effect "
              "(subjectMode) / add_text (behindSubject) \u2014 the matte is "
              "cached.");
  }

  answer = [](const TrackCall&) { return TrackOutcome{std::nullopt, "Upload failed (403)"}; };
  EXPECT_EQ(h.run("track_subject", {{"clipId", id}, {"subject", "bag"}}),
            errorResult("Upload failed (403)"));
  answer = [](const TrackCall&) { return TrackOutcome{std::nullopt, {}}; };
  EXPECT_FALSE(errorText(h.run("track_subject", {{"clipId", id}, {"subject", "bag"}})).isEmpty());
  EXPECT_EQ(h.undoSteps(), 0);
}

// ---- grade_subject ----

const ClipEffect* stageOf(const VideoClip& clip, ClipEffect::Kind kind) {
  for (const ClipEffect& e : clip.effects)
    if (e.kind == kind && e.mask) return &e;
  return nullptr;
}

TEST_F(SubjectTest, GradeClampsAndBuildsMaskedStages) {
  loadClips({footage("walk")});
  const QString id = clipIdText(first().id);
  const QJsonObject r = h.run("grade_subject", {{"clipId", id},
                                                {"target", "Background"},
                                                {"blurRadius", 500},
                                                {"vignetteAmount", 250},
                                                {"feather", 3},
                                                {"amount", 150}});
  EXPECT_EQ(r.value("ok"), true);
  EXPECT_EQ(r.value("target"), "background");
  EXPECT_EQ(r.value("stages"), (QJsonArray{"blur", "vignette"}));
  const VideoClip& clip = first();
  const ClipEffect* blur = stageOf(clip, ClipEffect::Kind::blur);
  const ClipEffect* vignette = stageOf(clip, ClipEffect::Kind::vignette);
  ASSERT_TRUE(blur && vignette);
  EXPECT_EQ(blur->blurRadius, 200);
  EXPECT_EQ(vignette->vignette, (VignetteSettings{100, 70, 50}));
  EXPECT_EQ(blur->amount, 100);
  EXPECT_EQ(blur->mask->feather, 1);
  EXPECT_TRUE(blur->mask->inverted);
  EXPECT_EQ(blur->mask->kind, EffectMask::Kind::subject);
  EXPECT_EQ(blur->mask->subjectMode, SubjectMaskMode::person());
  EXPECT_EQ(r.value("note").toString().left(30), "matte baking in the background");
  EXPECT_EQ(h.undoSteps(), 1);

  h.run("grade_subject", {{"clipId", id}, {"blurRadius", 10}, {"amount", -5}});
  EXPECT_EQ(first().effects.last().amount, 0);
  EXPECT_FALSE(first().effects.last().mask->inverted);

  const struct {
    const char* name;
    QJsonObject input;
    QString error;
  } refusals[] = {
      {"no clip", {{"blurRadius", 5}}, "clipId required"},
      {"sky",
       {{"clipId", id}, {"target", "sky"}, {"blurRadius", 5}},
       "target must be 'subject' or 'background'"},
      {"nothing",
       {{"clipId", id}, {"blurRadius", 0}, {"vignetteAmount", -3}},
       "Nothing to apply \u2014 pass grade fields (exposure, contrast, saturation, temperature, "
       "tint, lift, gamma, gain, lutName) and/or blurRadius, vignetteAmount"},
      {"unknown clip",
       {{"clipId", clipIdText(QUuid::createUuid())}, {"exposure", 1}},
       "Clip not found, or its track is locked"},
  };
  const qsizetype steps = h.undoSteps();
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("grade_subject", c.input), errorResult(c.error));
  }
  EXPECT_EQ(h.undoSteps(), steps);
}

TEST_F(SubjectTest, GradeKeepsThePrimaryLookUnderTheMaskedStages) {
  VideoClip plain = footage("plain");
  plain.grade.exposure = 0.4;
  VideoClip graded = footage("graded", 20);
  ClipEffect own = ClipEffect::make(ClipEffect::Kind::grade);
  own.grade = GradeSettings{};
  graded.effects = {own};
  loadClips({plain, graded});

  const QJsonObject r = h.run(
      "grade_subject", {{"clipId", clipIdText(plain.id)}, {"exposure", -0.5}, {"blurRadius", 8}});
  const VideoClip& after = h.store.state().clips.at(0);
  ASSERT_EQ(after.effects.size(), 3);
  EXPECT_FALSE(after.effects.at(0).mask);
  EXPECT_EQ(after.effects.at(0).grade, plain.grade);
  EXPECT_EQ(after.effects.at(1).kind, ClipEffect::Kind::grade);
  EXPECT_EQ(after.effects.at(1).grade->exposure, -0.5);
  EXPECT_EQ(after.effects.at(2).kind, ClipEffect::Kind::blur);
  EXPECT_EQ(r.value("effectIds"),
            (QJsonArray{uuidText(after.effects.at(1).id), uuidText(after.effects.at(2).id)}));

  const QJsonObject lut = h.run(
      "grade_subject", {{"clipId", clipIdText(graded.id).toLower()}, {"lutName", "Warm Film"}});
  EXPECT_EQ(lut.value("stages"), QJsonArray{"grade"});
  EXPECT_EQ(h.store.state().clips.at(1).effects.size(), 2) << "no second copy of the look";
}

TEST_F(SubjectTest, GradeAllSkipsLockedTracksAndNamesOfflineFootage) {
  VideoClip gone =
      RecordBuilders::videoClip(30, 4, 0, RecordBuilders::mediaUrl("gone.mov"), "gone");
  loadClips({footage("open"), footage("locked", 0, 10, 1), gone}, {1});
  const QJsonObject r = h.run("grade_subject", {{"clipId", "all"}, {"saturation", -30}});
  EXPECT_EQ(r.value("clipsAffected"), 2);
  EXPECT_EQ(r.value("ok"), false) << "a clip without footage has no matte";
  EXPECT_EQ(r.value("failures"), QJsonArray{"gone: its footage is offline, so it has no matte"});
  EXPECT_EQ(baked.size(), 1);
  EXPECT_TRUE(r.value("note").toString().startsWith("mattes baking for 1 clips"));
}

TEST_F(SubjectTest, GradeTracksTheFirstSixAndSumsTheirFrames) {
  signedIn = true;
  QList<VideoClip> clips;
  for (int i = 0; i < 8; ++i) clips.append(footage("c" + QString::number(i), i * 10.0, 5));
  loadClips(clips);
  answer = [](const TrackCall& c) {
    return TrackOutcome{TrackSummary{c.prompt, 50, c.url.fileName() == "c0.mp4" ? 12 : 0, 2}, {}};
  };
  const QJsonObject r = h.run(
      "grade_subject",
      {{"clipId", "all"}, {"subject", "The Ball"}, {"target", "background"}, {"blurRadius", 24}});
  EXPECT_EQ(tracked.size(), 6);
  EXPECT_EQ(r.value("clipsAffected"), 8);
  EXPECT_EQ(r.value("notTracked"), (QJsonArray{"c6", "c7"}));
  EXPECT_EQ(r.value("frames"), 300);
  EXPECT_EQ(r.value("framesWithSubject"), 12);
  EXPECT_EQ(first().effects.last().mask->subjectMode, SubjectMaskMode::tracked("the ball"));
  EXPECT_EQ(h.undoSteps(), 1);

  // 12 of 50 in one clip.
  loadClips({clips.first()});
  tracked.clear();
  const QJsonObject one =
      h.run("grade_subject",
            {{"clipId", clipIdText(clips.first().id)}, {"subject", "ball"}, {"exposure", 0.3}});
  EXPECT_EQ(
      one.value("note"),
      "\"ball\" tracked frame-accurately \u2014 present in 24% of frames. Low presence: if it "
      "should be in the whole shot, track_subject with threshold 0.3 or different words. "
      "Check with capture_frame inside the clip; tune with update_clip_effect (maskFeather, "
      "maskInverted, amount) or remove_clip_effect.");
  EXPECT_FALSE(one.contains("failures"));
}

TEST_F(SubjectTest, GradeFallsBackToThePersonMatteWhenTrackingFails) {
  signedIn = true;
  loadClips({footage("walk"), footage("run", 20)});
  answer = [](const TrackCall& c) {
    if (c.url.fileName() == "walk.mp4") return TrackOutcome{std::nullopt, "Upload failed (500)"};
    return TrackOutcome{std::nullopt, QString()};
  };
  QJsonObject r =
      h.run("grade_subject", {{"clipId", "all"}, {"subject", "person"}, {"exposure", 0.3}});
  EXPECT_EQ(r.value("failures"),
            (QJsonArray{"walk: Upload failed (500)", "run: the tracker gave no reason"}));
  EXPECT_TRUE(r.value("note").toString().startsWith(
      "tracking failed (walk: Upload failed (500); run: the tracker gave no reason) \u2014 fell "
      "back to the on-device person matte, baking now."));
  for (const VideoClip& c : h.store.state().clips)
    EXPECT_EQ(c.effects.last().mask->subjectMode, SubjectMaskMode::person());
  EXPECT_EQ(baked.size(), 2);

  // Every run answered, none with a frame: the note still gives a reason.
  loadClips({footage("walk")});
  answer = [](const TrackCall& c) { return TrackOutcome{TrackSummary{c.prompt, 0, 0, 0}, {}}; };
  r = h.run("grade_subject",
            {{"clipId", clipIdText(first().id)}, {"subject", "phone"}, {"blurRadius", 4}});
  EXPECT_FALSE(r.value("note").toString().contains("()"));
  EXPECT_FALSE(r.value("note").toString().contains("fell back"));
  EXPECT_EQ(first().effects.last().mask->subjectMode, SubjectMaskMode::tracked("phone"));
}

}  // namespace
