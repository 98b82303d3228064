// Learning the owner's voice from the project's footage: the speech windows
// of a transcript, the choice of file, the consent, the three ways of the
// registry (new, improved, fully learned), isolation and clone failures, and
// the project's adoption. The excerpt, isolation and clone requests are
// fakes that record what they were asked; the gate and the registry are
// private ones.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/VoiceCloning.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using AudioGenFixtures::Running;
using VoiceCloning::Window;
using Sentences = QList<SpeechMap::Sentence>;

Sentences sentences(const QList<std::pair<double, double>>& spans) {
  Sentences out;
  for (const auto& [start, end] : spans) out.append({QStringLiteral("words"), start, end});
  return out;
}

TEST(VoiceCloningWindows, TheRunWithTheMostSpeech) {
  struct Case {
    const char* name;
    Sentences said;
    std::optional<Window> window;
  };
  const QList<Case> cases{
      {"two runs: the first has more speech", sentences({{0, 10}, {10.5, 30}, {33, 60}}),
       Window{0, 30}},
      {"a short run with enough speech", sentences({{5, 13}, {13.5, 21.5}, {22.5, 23}}),
       Window{5, 18}},
      {"a long run is cut to the maximum", sentences({{40, 140}, {141, 240}}), Window{40, 120}},
      {"a pause of exactly 1.25 s does not split", sentences({{0, 10}, {11.25, 21}}),
       Window{0, 21}},
      {"a longer pause splits, and neither run qualifies", sentences({{0, 10}, {11.26, 21}}),
       std::nullopt},
      {"the earliest of equal runs", sentences({{0, 25}, {30, 55}}), Window{0, 25}},
      {"no sentences", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Window> w = VoiceCloning::windowIn(c.said, 20, 120);
    ASSERT_EQ(w.has_value(), c.window.has_value());
    if (!w) continue;
    EXPECT_DOUBLE_EQ(w->start, c.window->start);
    EXPECT_NEAR(w->duration, c.window->duration, 1e-9);
  }
}

TEST(VoiceCloningSamples, KeptSamplesAreNamedByUUIDWithTheirOwnSuffix) {
  const QString isolated = VoiceCloning::sampleName("/tmp/iso-0123.mp3");
  const QString raw = VoiceCloning::sampleName("/tmp/qor-audio-My Wedding Speech.mov-1-0-900.m4a");
  for (const QString& name : {isolated, raw}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(name.startsWith("sample-"));
    EXPECT_FALSE(QUuid(name.mid(7, 36)).isNull());
    EXPECT_FALSE(name.contains("Wedding"));
  }
  EXPECT_TRUE(isolated.endsWith(".mp3"));
  EXPECT_TRUE(raw.endsWith(".m4a"));
  EXPECT_NE(VoiceCloning::sampleName("a.mp3"), VoiceCloning::sampleName("a.mp3"));
}

TEST(VoiceCloningAdopt, AVoiceIsAdoptedOncePerVoiceId) {
  ProjectState s;
  EXPECT_TRUE(VoiceCloning::adopt(s, "voice-1", "Ana"));
  ASSERT_EQ(s.voiceProfiles.size(), 1);
  const VoiceProfile ana = s.voiceProfiles[0];
  EXPECT_EQ(ana.name, "Ana");
  EXPECT_EQ(ana.voiceId, "voice-1");
  EXPECT_FALSE(ana.id.isNull());
  EXPECT_FALSE(VoiceCloning::adopt(s, "voice-1", "Ana (2)"));  // held already: not renamed
  EXPECT_EQ(s.voiceProfiles, (QList<VoiceProfile>{ana}));
  EXPECT_TRUE(VoiceCloning::adopt(s, "voice-2", "Ana"));  // same name, another voice
  ASSERT_EQ(s.voiceProfiles.size(), 2);
  EXPECT_EQ(s.voiceProfiles[0], ana);
  EXPECT_EQ(s.voiceProfiles[1].voiceId, "voice-2");
  EXPECT_NE(s.voiceProfiles[1].id, ana.id);
}

TEST(VoiceCloningAdopt, TwiceWithTheSameVoiceIsOneProfileAndOneStep) {
  ProjectStore store;
  VoiceCloning::adoptIntoProject(store, "voice-1", "Your voice");
  VoiceCloning::adoptIntoProject(store, "voice-1", "Your voice");
  ASSERT_EQ(store.state().voiceProfiles.size(), 1);
  EXPECT_EQ(store.state().voiceProfiles[0].name, "Your voice");
  EXPECT_EQ(store.undoStack().size(), 1);
}

struct Excerpt {
  QUrl source;
  double start = 0;
  double duration = 0;
};
struct Clone {
  QString name;
  QString sample;
  std::optional<QString> existing;
};

struct TeachTest : ::testing::Test {
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("defaults.conf")};
  NotificationHub privateHub;
  VoiceConsent gate{privateHub, defaults};
  VoiceRegistry registry{dir.filePath("voices")};
  ProjectStore store;
  QHash<QUrl, SpeechMap::Entry> speech;
  QList<Excerpt> excerpts;
  QStringList isolated;
  QList<Clone> clones;
  bool isolationFails = false;
  std::optional<QString> cloneFails;
  QStringList learned;  // "qor.voiceLearned"
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  VoiceCloning::Services standIns;  // what teach() is handed

  void SetUp() override {
    VoiceCloning::Services& s = standIns;
    s.speech = [this](const QUrl& url) -> std::optional<SpeechMap::Entry> {
      if (!speech.contains(url)) return std::nullopt;
      return speech.value(url);
    };
    s.excerpt = [this](QUrl source, double start, double duration,
                       CancelFlag) -> QCoro::Task<QString> {
      excerpts.append({source, start, duration});
      const QString path = dir.filePath("qor-audio-excerpt.m4a");
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write("excerpt");
      co_return path;
    };
    s.isolate = [this](QString path, CancelFlag) -> QCoro::Task<Result<QString>> {
      isolated << path;
      if (isolationFails) co_return QorError::generationFailed("isolation is down");
      const QString out = dir.filePath("iso-excerpt.mp3");
      QFile f(out);
      f.open(QIODevice::WriteOnly);
      f.write("isolated");
      co_return out;
    };
    s.clone = [this](QString name, QString sample, std::optional<QString> existing,
                     CancelFlag) -> QCoro::Task<Result<QString>> {
      clones.append({name, sample, existing});
      if (cloneFails) co_return QorError::generationFailed(*cloneFails);
      co_return existing.value_or(QStringLiteral("voice-new"));
    };
    s.consent = [this]() -> VoiceConsent& { return gate; };
    s.registry = [this]() -> VoiceRegistry& { return registry; };
    NotificationHub::shared().addObserver(VoiceCloning::kLearnedNotice, context.get(),
                                          [this](const QVariant& p) { learned << p.toString(); });
  }

  // `url`'s transcript: one sentence per span.
  void say(const QUrl& url, const QList<std::pair<double, double>>& spans) {
    SpeechMap::Entry e;
    e.sentences = sentences(spans);
    speech.insert(url, e);
  }
  static VideoClip clip(const QString& name, const QUrl& url) {
    VideoClip c;
    c.name = name;
    c.sourceURL = url;
    c.sourceDuration = 10;
    return c;
  }
  // A project with one video clip on `url`.
  void project(const QString& name, const QUrl& url) {
    ProjectState s;
    s.clips = {clip(name, url)};
    store.load(s);
  }
  std::optional<QString> teach(bool answer = true) {
    Running<std::optional<QString>> r(VoiceCloning::teach(&store, standIns));
    TestSupport::waitUntil([&] { return r.out.done || gate.isPresenting(); });
    if (gate.isPresenting()) gate.resolve(answer);
    EXPECT_TRUE(r.wait());
    return r.out.value.value_or(std::nullopt);
  }
  void learn(double seconds) {
    GlobalVoice v;
    v.name = "Your voice";
    v.voiceId = "voice-old";
    v.sampleSeconds = seconds;
    v.sourceNames = {"old.mov"};
    ASSERT_TRUE(registry.registerVoice(v));
  }
};

const QUrl kInterview = QUrl::fromLocalFile("/media/interview.mov");

TEST_F(TeachTest, ANewVoiceIsLearnedRegisteredAndAdopted) {
  project("Interview", kInterview);
  say(kInterview, {{0, 10}, {10.5, 30}, {33, 60}});

  EXPECT_EQ(teach(), "Learned your voice from Interview.");
  ASSERT_EQ(excerpts.size(), 1);
  EXPECT_EQ(excerpts[0].source, kInterview);
  EXPECT_EQ(excerpts[0].start, 0);
  EXPECT_EQ(excerpts[0].duration, 30);
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].name, "Your voice");
  EXPECT_EQ(clones[0].sample, dir.filePath("iso-excerpt.mp3")) << "the isolated voice is sent";
  EXPECT_EQ(clones[0].existing, std::nullopt);
  EXPECT_TRUE(defaults.boolValue(VoiceConsent::kConsentKey));

  ASSERT_EQ(registry.entries().size(), 1);
  const GlobalVoice v = registry.entries()[0];
  EXPECT_EQ(v.name, "Your voice");
  EXPECT_EQ(v.voiceId, "voice-new");
  EXPECT_EQ(v.sourceNames, QStringList{"Interview"});
  EXPECT_EQ(v.sampleSeconds, 30);
  ASSERT_EQ(v.sampleFiles.size(), 1);
  EXPECT_TRUE(v.sampleFiles[0].startsWith("sample-"));
  QFile kept(QDir(registry.samplesDirectory()).filePath(v.sampleFiles[0]));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "isolated");

  ASSERT_EQ(store.state().voiceProfiles.size(), 1);
  EXPECT_EQ(store.state().voiceProfiles[0].voiceId, "voice-new");
  EXPECT_EQ(store.state().voiceProfiles[0].name, "Your voice");
  EXPECT_EQ(learned, QStringList{"learned"});
}

TEST_F(TeachTest, ALearnedVoiceIsImprovedUntilFullyLearned) {
  project("Interview", kInterview);
  say(kInterview, {{2, 39.8}});  // a run of 37.8 s
  learn(149.9);
  defaults.setBool(VoiceConsent::kConsentKey, true);

  EXPECT_EQ(teach(), "Added 37s of clean speech to your voice.");
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].name, "Your voice");
  EXPECT_EQ(clones[0].existing, "voice-old");
  const GlobalVoice v = *registry.yourVoice();
  EXPECT_NEAR(v.sampleSeconds, 149.9 + 37.8, 1e-9);
  EXPECT_EQ(v.sourceNames, (QStringList{"old.mov", "Interview"}));
  ASSERT_EQ(v.sampleFiles.size(), 1);
  ASSERT_EQ(store.state().voiceProfiles.size(), 1);
  EXPECT_EQ(store.state().voiceProfiles[0].voiceId, "voice-old");
  EXPECT_EQ(learned, QStringList{"improved"});

  // Now past 150 s: answered before the card, the excerpt or any upload.
  defaults.remove(VoiceConsent::kConsentKey);
  excerpts.clear();
  clones.clear();
  learned.clear();
  EXPECT_EQ(teach(), "Your voice is already fully learned.");
  EXPECT_FALSE(gate.isPresenting());
  EXPECT_TRUE(excerpts.isEmpty());
  EXPECT_TRUE(isolated.size() == 1) << "only the first run cleaned a sample";
  EXPECT_TRUE(clones.isEmpty());
  EXPECT_TRUE(learned.isEmpty());
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
}

TEST_F(TeachTest, TooLittleSpeechOrOnlyUnlinkedSoundAsksNothing) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool goesOn;
  };
  const QUrl voiceOver = QUrl::fromLocalFile("/media/voiceover.wav");
  const QList<Case> cases{
      {"14.9 s of speech",
       [&] {
         say(kInterview, {{0, 14.9}});
       },
       false},
      {"15 s of speech",
       [&] {
         say(kInterview, {{0, 15}});
       },
       true},
      {"speech only in an unlinked audio item",
       [&] {
         speech.clear();
         say(voiceOver, {{0, 60}});
         ProjectState s = store.state();
         AudioClip a;
         a.name = "Voice-over";
         a.sourceURL = voiceOver;
         a.sourceDuration = 60;
         s.audio = {a};
         store.load(s);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project("Interview", kInterview);
    speech.clear();
    excerpts.clear();
    c.setUp();
    const std::optional<QString> result = teach(false);
    EXPECT_EQ(result, std::nullopt);
    // With enough speech the card came up (and was declined); else nothing.
    EXPECT_EQ(excerpts.size(), 0);
    EXPECT_EQ(learned.size(), 0);
    EXPECT_FALSE(gate.isPresenting());
    if (c.goesOn) {
      defaults.setBool(VoiceConsent::kConsentKey, true);
      teach();
      EXPECT_EQ(excerpts.size(), 1);
      defaults.remove(VoiceConsent::kConsentKey);
    }
    registry.removeAll();
    learned.clear();
  }
}

TEST_F(TeachTest, TheFileWithTheMostSpeechCountsOnceUnderItsFirstClip) {
  const QUrl other = QUrl::fromLocalFile("/media/other.mov");
  ProjectState s;
  s.clips = {clip("Opening", other), clip("Interview A", kInterview),
             clip("Interview B", kInterview)};
  AudioClip linked;
  linked.name = "Interview sound";
  linked.sourceURL = kInterview;
  linked.linkID = QUuid::createUuid();
  s.audio = {linked};
  store.load(s);
  say(other, {{0, 20}});
  // No run qualifies in the interview (pauses of 3 s), yet it holds the
  // most speech: its first 90 s are taken.
  say(kInterview, {{0, 5}, {8, 13}, {16, 21}, {24, 29}, {32, 37}});
  defaults.setBool(VoiceConsent::kConsentKey, true);

  EXPECT_EQ(teach(), "Learned your voice from Interview A.");
  ASSERT_EQ(excerpts.size(), 1);
  EXPECT_EQ(excerpts[0].source, kInterview);
  EXPECT_EQ(excerpts[0].start, 0);
  EXPECT_EQ(excerpts[0].duration, 90);
  EXPECT_EQ(registry.yourVoice()->sourceNames, QStringList{"Interview A"});
}

TEST_F(TeachTest, IsolationFailingSendsTheRawExcerptAndCloneFailingWritesNothing) {
  project("Interview", kInterview);
  say(kInterview, {{0, 40}});
  defaults.setBool(VoiceConsent::kConsentKey, true);
  isolationFails = true;
  cloneFails = QStringLiteral("The voice service is busy");

  EXPECT_EQ(teach(), std::nullopt);
  ASSERT_EQ(clones.size(), 1);
  EXPECT_EQ(clones[0].sample, dir.filePath("qor-audio-excerpt.m4a"));
  EXPECT_EQ(learned, QStringList{"failed: The voice service is busy"});
  EXPECT_TRUE(registry.isEmpty());
  EXPECT_TRUE(QDir(registry.samplesDirectory()).isEmpty());
  EXPECT_TRUE(store.state().voiceProfiles.isEmpty());
  EXPECT_TRUE(store.undoStack().isEmpty());

  cloneFails.reset();
  learned.clear();
  EXPECT_EQ(teach(), "Learned your voice from Interview.");
  EXPECT_EQ(clones.last().sample, dir.filePath("qor-audio-excerpt.m4a"));
  EXPECT_TRUE(registry.yourVoice()->sampleFiles[0].endsWith(".m4a"));
  EXPECT_EQ(learned, QStringList{"learned"});
}

TEST_F(TeachTest, ADeclineEndsQuietly) {
  project("Interview", kInterview);
  say(kInterview, {{0, 40}});
  EXPECT_EQ(teach(false), std::nullopt);
  EXPECT_TRUE(excerpts.isEmpty());
  EXPECT_TRUE(learned.isEmpty());
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
}

}  // namespace
