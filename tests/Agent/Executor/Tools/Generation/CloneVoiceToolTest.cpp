// "clone_voice_from_clip" through the dispatch, over fakes of the excerpt,
// isolation and clone requests, a private consent gate answered as the test
// says, and a private learned-voice registry: input checks, the consent and
// a remembered decline, the sample window, the three ways of the registry,
// isolation and clone failures, and a later teach improving the same voice.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"
#include "Agent/Model/CancelSignal.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Takes/VoiceCloning.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace tooltest;

struct Clone {
  QString name;
  QString sample;
  std::optional<QString> existing;
};

struct CloneTool : EditToolTest {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  NotificationHub hub;
  VoiceConsent gate{hub, defaults};
  VoiceRegistry registry{dir.filePath("voices")};
  QObject context;
  std::optional<bool> answer;  // how the card is answered; none: the test answers
  int cards = 0;
  QStringList cardClips;
  QHash<QUrl, SpeechMap::Entry> speech;
  QList<VoiceCloning::Window> excerpts;
  QStringList isolated;
  QList<Clone> clones;
  bool isolationFails = false;
  bool cloneFails = false;
  std::function<void()> whileCloning;
  VideoClip interview = clip(0, 10, 0, "interview.mov", 4);
  AudioClip voice = sound(0, 30, 0, "voice.wav");

  void SetUp() override {
    EditToolTest::SetUp();
    QObject::connect(&gate, &VoiceConsent::isPresentingChanged, &context, [this] {
      if (!gate.isPresenting()) return;
      ++cards;
      cardClips << gate.clipName();
      if (answer) QTimer::singleShot(0, &context, [this] { gate.resolve(*answer); });
    });
    VoiceCloning::Services& s = tools().voiceCloning;
    s.speech = [this](const QUrl& url) -> std::optional<SpeechMap::Entry> {
      if (!speech.contains(url)) return std::nullopt;
      return speech.value(url);
    };
    s.excerpt = [this](QUrl, double start, double duration, CancelFlag) -> QCoro::Task<QString> {
      excerpts.append({start, duration});
      co_return write("qor-audio-excerpt.m4a", "excerpt");
    };
    s.isolate = [this](QString path, CancelFlag) -> QCoro::Task<Result<QString>> {
      isolated << path;
      if (isolationFails) co_return QorError::generationFailed("isolation is down");
      co_return write("iso-excerpt.mp3", "isolated");
    };
    s.clone = [this](QString name, QString sample, std::optional<QString> existing,
                     CancelFlag) -> QCoro::Task<Result<QString>> {
      clones.append({name, sample, existing});
      if (whileCloning) whileCloning();
      if (cloneFails) co_return QorError::generationFailed("The voice service is busy");
      co_return existing.value_or(QStringLiteral("voice-new"));
    };
    s.consent = [this]() -> VoiceConsent& { return gate; };
    s.registry = [this]() -> VoiceRegistry& { return registry; };
    ProjectState doc;
    doc.clips = {interview};
    doc.audio = {voice};
    load(doc);
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  void say(const QUrl& url, const QList<std::pair<double, double>>& spans) {
    SpeechMap::Entry e;
    for (const auto& [start, end] : spans)
      e.sentences.append({QStringLiteral("words"), start, end});
    speech.insert(url, e);
  }
  void learn(double seconds) {
    GlobalVoice v;
    v.name = "Mine";
    v.voiceId = "voice-old";
    v.sampleSeconds = seconds;
    ASSERT_TRUE(registry.registerVoice(v));
  }
  QJsonObject cloneClip(const QUuid& id, QJsonObject more = {}) {
    more.insert("clipId", idOf(id));
    return run("clone_voice_from_clip", more);
  }
};

const QString kDeclined =
    QStringLiteral("The user declined voice cloning. Don't ask again; work without voiceover.");

TEST_F(CloneTool, RefusesInputsThatNameNoClip) {
  answer = true;
  EXPECT_EQ(run("clone_voice_from_clip", {}), err("clipId required"));
  EXPECT_EQ(run("clone_voice_from_clip", {{"clipId", 7}}), err("clipId required"));
  EXPECT_EQ(run("clone_voice_from_clip", {{"clipId", "interview"}}), err("clipId required"));
  EXPECT_EQ(cloneClip(QUuid::createUuid()), err("No clip or audio item with that id"));
  EXPECT_EQ(cards, 0);
  EXPECT_TRUE(excerpts.isEmpty());
}

// A no is remembered until the application quits: the next call answers at
// once, with no card; a yes stored meanwhile goes ahead.
TEST_F(CloneTool, ADeclineIsRememberedAndNoCardFollows) {
  answer = false;
  EXPECT_EQ(cloneClip(voice.id), err(kDeclined));
  EXPECT_EQ(cards, 1);
  EXPECT_EQ(cardClips, QStringList{"voice.wav"});
  EXPECT_EQ(cloneClip(voice.id), err(kDeclined));
  EXPECT_EQ(cards, 1) << "no card at the next call";
  EXPECT_TRUE(excerpts.isEmpty());
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey)) << "no tool writes the consent";
  EXPECT_TRUE(doc().voiceProfiles.isEmpty());

  defaults.setBool(VoiceConsent::kConsentKey, true);
  EXPECT_EQ(cloneClip(voice.id).value("ok"), QJsonValue(true));
  EXPECT_EQ(cards, 1);
}

// While the card asks for another flow, the call is told so; that is no
// decline of the owner's, and the next call asks.
TEST_F(CloneTool, ACardUpForAnotherFlowIsNoDecline) {
  QCoro::Task<bool> other = gate.request(QStringLiteral("teach"));
  ASSERT_TRUE(gate.isPresenting());
  const QJsonObject busy = cloneClip(voice.id);
  EXPECT_TRUE(
      busy.value("error").toString().startsWith("qor is asking the user about voice "
                                                "cloning"))
      << busy.value("error").toString().toStdString();
  EXPECT_FALSE(gate.cloneDeclined());
  gate.resolve(false);
  AgentTestSupport::await(std::move(other));
  answer = true;
  EXPECT_EQ(cloneClip(voice.id).value("ok"), QJsonValue(true));
}

TEST_F(CloneTool, ANewVoiceFromTheBestWindowOfTheWholeFile) {
  answer = true;
  // The clip uses 4...14 s; the file's best run is 20...57.8 s.
  say(interview.sourceURL, {{20, 57.8}});
  const qsizetype steps = undoSteps();
  const QJsonObject r = cloneClip(interview.id);
  EXPECT_EQ(cards, 1);
  EXPECT_EQ(cardClips, QStringList{"interview.mov"});
  EXPECT_TRUE(defaults.boolValue(VoiceConsent::kConsentKey));
  ASSERT_EQ(excerpts.size(), 1);
  EXPECT_EQ(excerpts[0].start, 20);
  EXPECT_NEAR(excerpts[0].duration, 37.8, 1e-9);
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].name, "qor: Your voice");
  EXPECT_EQ(clones[0].sample, dir.filePath("iso-excerpt.mp3"));
  EXPECT_EQ(clones[0].existing, std::nullopt);

  ASSERT_EQ(doc().voiceProfiles.size(), 1);
  const VoiceProfile profile = doc().voiceProfiles[0];
  EXPECT_EQ(profile.name, "Your voice");
  EXPECT_EQ(profile.voiceId, "voice-new");
  EXPECT_EQ(undoSteps(), steps + 1);
  EXPECT_EQ(r, (QJsonObject{
                   {"ok", true},
                   {"voiceProfileId", idOf(profile.id)},
                   {"voiceId", "voice-new"},
                   {"name", "Your voice"},
                   {"sampledSeconds", 37},
                   {"note",
                    "Voice learned from the cleanest 37s of speech and saved \u2014 it follows the "
                    "user into every project now. generate_voiceover and fix_spoken_line speak in "
                    "it by default."}}));

  // The registry keeps the sample as teach does.
  ASSERT_EQ(registry.entries().size(), 1);
  const GlobalVoice v = registry.entries()[0];
  EXPECT_EQ(v.name, "Your voice");
  EXPECT_EQ(v.sourceNames, QStringList{"interview.mov"});
  EXPECT_NEAR(v.sampleSeconds, 37.8, 1e-9);
  ASSERT_EQ(v.sampleFiles.size(), 1);
  EXPECT_TRUE(QFile::exists(QDir(registry.samplesDirectory()).filePath(v.sampleFiles[0])));

  // A later teach improves this same voice.
  clones.clear();
  QCoro::Task<std::optional<QString>> teaching = VoiceCloning::teach(&store, tools().voiceCloning);
  const std::optional<QString> taught = AgentTestSupport::await(std::move(teaching));
  EXPECT_EQ(taught, "Added 37s of clean speech to your voice.");
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].existing, "voice-new");
  EXPECT_EQ(registry.entries().size(), 1);
  EXPECT_EQ(registry.entries()[0].sampleFiles.size(), 2);
}

TEST_F(CloneTool, WithoutAWindowTheClipsOwnRangeUpTo90Seconds) {
  defaults.setBool(VoiceConsent::kConsentKey, true);
  AudioClip longer = sound(40, 300, 1, "long.wav", 12);
  store.mutate([&](ProjectState& s) { s.audio.append(longer); });
  struct Case {
    const char* name;
    QUuid id;
    VoiceCloning::Window window;
  };
  const Case cases[] = {
      {"a 300 s item", longer.id, {12, 90}},
      {"a 30 s item", voice.id, {0, 30}},
      {"a 10 s video clip from 4 s", interview.id, {4, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    excerpts.clear();
    registry.removeAll();
    EXPECT_EQ(cloneClip(c.id, {{"name", "Ada"}}).value("ok"), QJsonValue(true));
    ASSERT_EQ(excerpts.size(), 1);
    EXPECT_EQ(excerpts[0], c.window);
    EXPECT_EQ(clones.last().name, "qor: Ada");
  }
  EXPECT_EQ(cards, 0) << "a stored yes asks nothing";
}

TEST_F(CloneTool, IsolationFailingClonesTheRawExcerpt) {
  defaults.setBool(VoiceConsent::kConsentKey, true);
  isolationFails = true;
  EXPECT_EQ(cloneClip(voice.id).value("ok"), QJsonValue(true));
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].sample, dir.filePath("qor-audio-excerpt.m4a"));
  EXPECT_TRUE(registry.yourVoice()->sampleFiles[0].endsWith(".m4a"));
}

TEST_F(CloneTool, ACloneFailureWritesNothing) {
  defaults.setBool(VoiceConsent::kConsentKey, true);
  cloneFails = true;
  const qsizetype steps = undoSteps();
  const QJsonObject r = cloneClip(voice.id);
  EXPECT_EQ(r.value("error"), "The voice service is busy");
  EXPECT_EQ(r.value("cause"), "generation_failed");
  EXPECT_TRUE(doc().voiceProfiles.isEmpty());
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_TRUE(registry.isEmpty());
}

TEST_F(CloneTool, ALearnedVoiceIsImprovedOrOnlyAttached) {
  defaults.setBool(VoiceConsent::kConsentKey, true);
  learn(149.9);
  say(voice.sourceURL, {{0, 25}});
  EXPECT_EQ(cloneClip(voice.id, {{"name", "Ignored"}}),
            (QJsonObject{{"ok", true},
                         {"voiceId", "voice-old"},
                         {"name", "Mine"},
                         {"note",
                          "qor already knew this voice \u2014 this footage made it better. It "
                          "speaks by default now."}}));
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].name, "Mine");
  EXPECT_EQ(clones[0].existing, "voice-old");
  EXPECT_NEAR(registry.yourVoice()->sampleSeconds, 174.9, 1e-9);
  EXPECT_EQ(registry.yourVoice()->sourceNames, QStringList{"voice.wav"});
  ASSERT_EQ(doc().voiceProfiles.size(), 1);
  EXPECT_EQ(doc().voiceProfiles[0].voiceId, "voice-old");

  // Fully learned now: attached (already), nothing cut or sent.
  excerpts.clear();
  clones.clear();
  isolated.clear();
  const qsizetype steps = undoSteps();
  EXPECT_EQ(cloneClip(voice.id),
            (QJsonObject{{"ok", true},
                         {"voiceId", "voice-old"},
                         {"name", "Mine"},
                         {"note",
                          "qor already knows this voice fully; no new sample needed. It speaks by "
                          "default now."}}));
  EXPECT_TRUE(excerpts.isEmpty());
  EXPECT_TRUE(isolated.isEmpty());
  EXPECT_TRUE(clones.isEmpty());
  EXPECT_EQ(undoSteps(), steps) << "the project has the voice already";
}

// Stopped while the clone request runs: neither the project nor the
// registry is written.
TEST_F(CloneTool, AStoppedCallWritesNothing) {
  defaults.setBool(VoiceConsent::kConsentKey, true);
  auto cancel = std::make_shared<CancelSignal>();
  whileCloning = [cancel] { cancel->cancel(); };
  const qsizetype steps = undoSteps();
  QJsonObject r;
  {
    const ToolCallCancel::Scope scope(cancel);
    QCoro::Task<ToolResult> running = ToolDispatch::run(
        EditToolTest::context(), "clone_voice_from_clip", {{"clipId", idOf(voice.id)}});
    r = AgentTestSupport::await(std::move(running)).json.toObject();
  }
  EXPECT_TRUE(r.contains("error"));
  EXPECT_TRUE(doc().voiceProfiles.isEmpty());
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_TRUE(registry.isEmpty());
}

}  // namespace
