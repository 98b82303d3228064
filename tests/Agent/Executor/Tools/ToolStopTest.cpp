// A tool call abandoned by Stop (or by its watchdog) writes nothing: for
// every tool family, a call whose cancellation is raised changes neither the
// document nor its undo and redo histories, while the same call left to run
// does change them.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Footage/PaperEdit.h"
#include "Agent/Executor/Tools/Generation/VideoTools.h"
#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"
#include "Agent/Executor/Tools/Generation/VoiceTools.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/Tools/Text/CaptionTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Model/CancelSignal.h"

#include "EditToolFixture.h"
#include "Engine/Color/ClipColourTestSupport.h"
#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/Takes/VoiceCloning.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/GenerationStandIn.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tooltest;

// A fifth of a second of silent 8 kHz mono WAV in a folder under the home
// folder (where the import tool takes files from), made once.
QString silentWav() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-stop-XXXXXX"));
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("silence.wav"));
    MediaFiles::writeAll(file, MediaFiles::silentWav());
    return file;
  }();
  return path;
}

// A camera original of a second, DSC_0250.MOV, in a folder under the home
// folder (where relinking reads from), made once.
QString cameraFolder() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-stop-card-XXXXXX"));
  static const bool made =
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t", "1", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mov",
                              dir.filePath(QStringLiteral("DSC_0250.MOV"))});
  return made ? dir.path() : QString();
}

// A second of grey movie to reframe, made once.
QString greyMovie() {
  static QTemporaryDir dir;
  static const QString path = dir.filePath(QStringLiteral("grey.mp4"));
  static const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=gray:size=160x90:rate=10", "-t", "1", "-c:v", "libx264",
       "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  return made ? path : QString();
}

// An empty folder under the home folder to attach as a source, made once.
QString footageFolder() {
  static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/qor-stop-footage-XXXXXX"));
  return dir.path();
}

// What the reference tools of these calls remember, as one executor's.
const std::shared_ptr<ReferenceSession>& referenceSession() {
  static const std::shared_ptr<ReferenceSession> session = std::make_shared<ReferenceSession>();
  return session;
}

// A short stored study to scaffold (added again when a test emptied the store).
QString scaffoldStudyId() {
  static QString id;
  if (!referenceSession()->studies.find(id)) {
    StudyTools::StoredStudy study;
    study.to = 0.25;
    id = referenceSession()->studies.add(study);
  }
  return id;
}

struct Case {
  const char* family;  // as ToolBodies::families() names it
  const char* tool;
  QJsonObject input;
};

// Captions read a served transcript.
struct ServedWords {
  static void serve(ToolServices& services) {
    auto seams = std::make_shared<CaptionTools::Seams>();
    seams->transcripts = [](QUrl) -> QCoro::Task<Result<Transcript>> {
      Transcript t;
      t.words = {{QStringLiteral("Hello"), 1, 1.5, std::nullopt},
                 {QStringLiteral("there."), 1.6, 2, std::nullopt}};
      co_return t;
    };
    services.captionTools = std::move(seams);
  }
};

// The beat analysis answers a 120 BPM grid while the fixture lives.
struct ServedBeats {
  static void serve(ToolServices& services) {
    auto answers = std::make_shared<SoundAnalysisPort::Answers>(SoundAnalysisPort::leastAnswers());
    answers->beatGrid = [](const QUrl&) {
      return SoundAnalysisPort::BeatReading(SoundAnalysisPort::BeatGrid{120, 0.5, 0.5, 2, 60});
    };
    services.soundAnalysis = std::move(answers);
  }
};

// The line "Stop here." already read in the stock narrator's voice (a
// second in the sounds folder, while the fixture lives), the one voice the
// calls served choose from.
struct ServedSpeech {
  static QString path() {
    return AudioGen::soundPath(
        QStringLiteral("gen-vo-"),
        AudioGen::hash(AudioGen::speechKeyParts(QStringLiteral("Stop here."),
                                                QStringLiteral("standin-narrator"), {})));
  }
  ServedSpeech() {
    QDir().mkpath(AudioGen::soundsDirectory());
    MediaFiles::writeAll(path(), GenerationStandIn::mp3(1.0));
  }
  ~ServedSpeech() { QFile::remove(path()); }
  static void serve(ToolServices& services) {
    auto seams = std::make_shared<VoiceTools::Seams>();
    seams->sources = [](const ProjectState&) {
      return VoiceTools::VoiceSources{.stock = {{"standin-narrator", "Nora", "warm"}}};
    };
    services.voiceTools = std::move(seams);
  }
};

// The paper edit's moment search finds a span of a.mov, 60 s long.
void serveMoments(ToolServices& tools) {
  PaperEdit::Services& s = tools.paperEdit;
  s.search = [](MomentSearch::Services, ProjectStore*, QString, std::optional<QString>, int, bool,
                std::optional<QString>,
                std::shared_ptr<CancelSignal>) -> QCoro::Task<MomentSearch::Found> {
    MomentSearch::Moment m;
    m.url = media("a.mov");
    m.source = QStringLiteral("library");
    m.start = 10;
    m.end = 30;
    m.peak = 20;
    co_return MomentSearch::Found{{m}, {}, false};
  };
  s.probe = [](const QUrl&) { return 60.0; };
}

// A second of tone on an audio item, its excerpts in a folder of the test
// and its isolation answered by the stand-in sound studio, while the
// fixture lives. Each group is forgotten once announced, so every run of
// the case enhances afresh.
struct ServedIsolation {
  QTemporaryDir dir;
  AudioGenFixtures::Studio studio;
  AudioClip voice;
  ObserverToken forgetting;
  explicit ServedIsolation(TakeStores& stores) {
    studio.studio.answerAudio(1.0);
    const QString wav = dir.filePath("line.wav");
    TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=200:duration=1", "-c:a", "pcm_s16le", wav});
    AudioExcerpt::seams().folder = dir.path();
    voice.id = QUuid::fromString(QStringLiteral("{5d7a1c00-0000-4000-8000-00000000e5f0}"));
    voice.sourceURL = QUrl::fromLocalFile(wav);
    voice.sourceDuration = 1;
    voice.timelineStart = 30;
    forgetting = NotificationHub::shared().addObserver(
        "qor.enhanceAudition", [&stores](const QVariant&) { stores.enhance().groups.clear(); });
  }
  ~ServedIsolation() {
    NotificationHub::shared().removeObserver(forgetting);
    AudioExcerpt::seams() = {};
  }
};

// The cut's frames read as a small picture and every bridge renders as a
// second of movie (serve); the video takes die with the fixture's stores.
struct ServedVideo {
  static QString movie() {
    static QTemporaryDir dir;
    static const QString path = [] {
      const QString file = dir.filePath(QStringLiteral("bridge.mp4"));
      MediaFiles::writeAll(file, GenerationStandIn::mp4(1.0));
      return file;
    }();
    return path;
  }
  static void serve(ToolServices& tools) {
    VideoTools::Services& s = tools.video;
    s.frame = [](QString, FrameCapture::Allowance, double,
                 std::optional<ClipTransform>) -> QCoro::Task<QByteArray> {
      QImage frame(32, 18, QImage::Format_RGB32);
      frame.fill(Qt::darkCyan);
      co_return FrameCapture::jpegData(frame, 0.9);
    };
    s.transition = [](VideoGen::TransitionRequest r,
                      CancelFlag) -> QCoro::Task<Result<VideoGen::GeneratedVideo>> {
      co_return VideoGen::GeneratedVideo{movie(), r.durationSec, true};
    };
  }
};

// Voice cloning with a stored yes, over an excerpt, isolation and clone
// request answered at once and a private learned-voice registry (serve),
// while the fixture lives.
struct ServedCloning {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  NotificationHub hub;
  VoiceConsent gate{hub, defaults};
  VoiceRegistry registry{dir.filePath("voices")};
  ServedCloning() { defaults.setBool(VoiceConsent::kConsentKey, true); }
  void serve(ToolServices& tools) {
    VoiceCloning::Services& s = tools.voiceCloning;
    s.speech = [](const QUrl&) { return std::optional<SpeechMap::Entry>(); };
    s.excerpt = [this](QUrl, double, double, CancelFlag) -> QCoro::Task<QString> {
      const QString path = dir.filePath("excerpt.m4a");
      MediaFiles::writeAll(path, "excerpt");
      co_return path;
    };
    s.isolate = [](QString path, CancelFlag) -> QCoro::Task<Result<QString>> { co_return path; };
    s.clone = [](QString, QString, std::optional<QString>,
                 CancelFlag) -> QCoro::Task<Result<QString>> {
      co_return QStringLiteral("voice-stop");
    };
    s.consent = [this]() -> VoiceConsent& { return gate; };
    s.registry = [this]() -> VoiceRegistry& { return registry; };
  }
};

struct Fixture {
  TestSupport::SandboxHome home;  // the files below may be sent
  // The take stores the calls are given; the generation cases open groups.
  std::unique_ptr<TakeStores> stores = std::make_unique<TakeStores>();
  ServedIsolation isolation{*stores};
  ServedCloning cloning;
  ServedSpeech speech;
  ServedVideo video;
  // The neighbours the calls are given.
  std::shared_ptr<const ToolServices> tools = [this] {
    auto served = std::make_shared<ToolServices>(*ToolServices::defaults());
    serveMoments(*served);
    cloning.serve(*served);
    ServedVideo::serve(*served);
    ServedBeats::serve(*served);
    ServedWords::serve(*served);
    ServedSpeech::serve(*served);
    return served;
  }();
  VideoClip first = clip(0, 10, 0, "a.mov");
  VideoClip second = clip(12, 8, 0, "b.mov");
  VideoClip third = clip(20, 4, 0, "c.mov");  // butted to the second: a cut at 20 s
  MediaAsset film = asset("a.mov", 60);
  MediaAsset proxy = asset("0250", 1);  // an edit proxy of camera clip 0250
  VideoClip framed = RecordBuilders::videoClip(40, 1, 1, QUrl::fromLocalFile(greyMovie()), "grey");

  // Two clips with a gap between them, a library asset, and one undo step.
  void load(ProjectStore& store) const {
    ProjectState s;
    s.clips = {first, second, third};
    s.clips.append(framed);
    s.library = {film};
    s.library.append(proxy);
    s.audio = {isolation.voice};
    store.load(s);
    store.mutate([](ProjectState& d) { d.frameRate = 25; });
  }

  QList<Case> cases() const {
    const QJsonArray envelope{QJsonObject{{"atSec", 0}, {"level", 1}},
                              QJsonObject{{"atSec", 5}, {"level", 0.5}}};
    return {
        {"placement", "add_media_to_timeline", {{"mediaId", idOf(film.id)}}},
        {"move and link", "move_clip", {{"clipId", idOf(second.id)}, {"toSeconds", 30}}},
        {"split and delete",
         "split_clip",
         {{"clipId", idOf(first.id)}, {"atSeconds", 5}, {"snapToQuiet", false}}},
        {"split and delete", "delete_clips", {{"clipIds", QJsonArray{idOf(first.id)}}}},
        {"transport", "undo", {}},
        {"plan and skills", "write_plan", {{"markdown", "Too short."}}},
        {"transitions and markers", "add_marker", {{"atSeconds", 3}}},
        {"trim",
         "trim_clip",
         {{"clipId", idOf(first.id)}, {"sourceStart", 1}, {"snapToSpeech", false}}},
        {"clip properties", "set_clip_opacity", {{"clipId", idOf(first.id)}, {"opacity", 0.5}}},
        {"sound shaping",
         "set_volume_envelope",
         {{"clipId", idOf(first.id)}, {"points", envelope}}},
        {"project settings", "set_canvas_ratio", {{"ratio", "9:16"}}},
        {"insert, replace and gaps", "close_gaps", {}},
        {"import", "import_media", {{"path", silentWav()}}},
        {"effects",
         "add_clip_effect",
         {{"clipId", idOf(first.id)}, {"kind", "vignette"}, {"vignetteAmount", 40}}},
        {"grades", "set_clip_grade", {{"clipId", idOf(first.id)}, {"exposure", 0.5}}},
        {"grades", "grade_subject", {{"clipId", idOf(first.id)}, {"blurRadius", 12}}},
        {"grade matching", "match_grade", {{"targetIRE", 45}, {"maxPasses", 1}}},
        {"motion graphics",
         "create_motion_clip",
         {{"name", "Speaker"}, {"template", "lower-third"}, {"atSeconds", 1}}},
        {"text", "add_text", {{"content", "Title"}}},
        {"text", "set_brand_kit", {{"accentHex", "#FF0000"}}},
        {"captions", "add_captions_from_transcript", {{"clipId", idOf(first.id)}}},
        {"relink to camera files", "relink_to_sources", {{"folder", cameraFolder()}}},
        {"cut assembly",
         "assemble_cut",
         {{"spans", QJsonArray{QJsonObject{
                        {"mediaId", idOf(film.id)}, {"sourceStartSec", 2}, {"sourceEndSec", 6}}}},
          {"snapToSpeech", false}}},
        {"attached sources", "attach_source", {{"path", footageFolder()}}},
        {"music and sound effects", "analyze_audio", {{"mediaId", idOf(film.id)}}},
        {"voice-over", "generate_voiceover", {{"text", "Stop here."}, {"atSeconds", 25}}},
        {"voice cleaning and cloning",
         "isolate_voice_on_clip",
         {{"clipId", idOf(isolation.voice.id)}}},
        {"video generation",
         "generate_transition",
         {{"prompt", "a whip pan"}, {"atCutSeconds", 20}}},
        {"voice cleaning and cloning", "clone_voice_from_clip", {{"clipId", idOf(first.id)}}},
        {"moments",
         "assemble_from_story",
         {{"beats", QJsonArray{QJsonObject{{"intent", "the launch"}, {"seconds", 4}}}}}},
        {"reference looks", "save_style_profile", {{"name", "Stopped look"}}},
        {"reframing", "reframe_clip", {{"clipId", idOf(framed.id)}, {"ratio", "9:16"}}},
        {"shot scaffolds", "scaffold_from_study", {{"studyId", scaffoldStudyId()}}},
        {"shot studies",
         "lift_reference_element",
         {{"path", cameraFolder() + QStringLiteral("/DSC_0250.MOV")},
          {"atSeconds", 0.5},
          {"box", QJsonObject{{"x", 0.1}, {"y", 0.1}, {"w", 0.5}, {"h", 0.5}}}}},
    };
  }
};

struct Written {
  ProjectState state;
  qsizetype undo = 0;
  qsizetype redo = 0;
  qint64 revision = 0;

  explicit Written(const ProjectStore& s)
      : state(s.state()),
        undo(s.undoStack().size()),
        redo(s.redoStack().size()),
        revision(s.revision()) {}
  bool operator==(const Written&) const = default;
};

QJsonObject runTool(ProjectStore& store, const Case& c, std::shared_ptr<CancelSignal> cancel,
                    std::shared_ptr<const ToolServices> tools = nullptr,
                    TakeStores* takes = nullptr) {
  const ToolCallCancel::Scope scope(std::move(cancel));
  const ToolContext context{.store = &store,
                            .services = std::move(tools),
                            .takes = takes,
                            .reference = referenceSession()};
  return AgentTestSupport::await(ToolDispatch::run(context, c.tool, c.input)).json.toObject();
}

TEST(ToolStop, EveryFamilyHasACase) {
  const Fixture f;
  // Families that never write the document: a stopped call of theirs has
  // no edit to hold back (an export goes on until cancel_export stops it).
  const QSet<QString> notEditing{
      "project state", "sound measurement",       "LUTs and cameras", "files",
      "export",        "capture and measurement", "colour reads",     "fonts",
      "transcripts",   "footage notes",           "footage search",   "repeated takes",
      "footage survey"};
  // Listening, watching and research subagents only read (the subagents'
  // notes are files beside the document, never the document).
  const QSet<QString> readingFootage{"sound detection", "watching", "research"};
  // "find_shots" only reads the library and queues files for the picture index.
  const QSet<QString> readOnly{"shots by picture"};
  // Shot studies keep their own store, never the document (StoppedStudyStoresNothing).
  const QSet<QString> ownStore{"shot studies"};
  for (const ToolBodies::Family& family : ToolBodies::families()) {
    SCOPED_TRACE(family.name);
    const QString name = QString::fromUtf8(family.name);
    if (notEditing.contains(name) || readingFootage.contains(name) || readOnly.contains(name) ||
        ownStore.contains(name))
      continue;
    ToolBodies::Table bodies;
    family.registerTools(bodies);
    bool covered = false;
    for (const Case& c : f.cases())
      covered = covered || (QString::fromUtf8(c.family) == QString::fromUtf8(family.name) &&
                            std::any_of(bodies.specs().begin(), bodies.specs().end(),
                                        [&](const ToolSpec& s) { return s.name == c.tool; }));
    EXPECT_TRUE(covered);
  }
}

TEST(ToolStop, AnAbandonedCallWritesNothing) {
  const Fixture f;
  // Grade matching measures rendered frames: every frame reads mid grey.
  auto tools = std::make_shared<ToolServices>(*f.tools);
  tools->colour.renderer =
      ClipColourTest::flatRenderer([](double) { return QColor(110, 110, 110); });
  for (const Case& c : f.cases()) {
    SCOPED_TRACE(std::string(c.family) + ": " + c.tool);
    {
      // Left to run, the call writes: the case is a real edit.
      ProjectStore store;
      f.load(store);
      const Written before(store);
      const QJsonObject result =
          runTool(store, c, std::make_shared<CancelSignal>(), tools, f.stores.get());
      EXPECT_NE(Written(store), before) << result.value("error").toString().toStdString();
    }
    ProjectStore store;
    f.load(store);
    const Written before(store);
    auto stopped = std::make_shared<CancelSignal>();
    stopped->cancel();
    // What the body answers no longer matters (the run has answered the
    // call); only what it wrote does.
    runTool(store, c, stopped, tools, f.stores.get());
    EXPECT_EQ(Written(store), before);
  }
}

TEST(ToolStop, StoppedStudyStoresNothing) {
  const TestSupport::SandboxHome home;  // where cameraFolder() lies, whoever made it
  const QString reference = cameraFolder() + QStringLiteral("/DSC_0250.MOV");
  const Case c{"shot studies",
               "study_reference_shot",
               {{"path", reference},
                {"fromSeconds", 0},
                {"toSeconds", 1},
                {"frames", 3},
                {"read", false},
                {"motion", false}}};
  referenceSession()->studies.clear();
  ProjectStore store;
  const QJsonObject ran = runTool(store, c, std::make_shared<CancelSignal>());
  EXPECT_EQ(referenceSession()->studies.size(), 1) << ran.value("error").toString().toStdString();
  referenceSession()->studies.clear();
  auto stopped = std::make_shared<CancelSignal>();
  stopped->cancel();
  runTool(store, c, stopped);
  EXPECT_EQ(referenceSession()->studies.size(), 0);
}

}  // namespace
