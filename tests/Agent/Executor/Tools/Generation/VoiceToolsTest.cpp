// "generate_voiceover" through the dispatch, against the sound studio on the
// loopback stand-in: the voice it speaks in, the pace fit, the library
// result, the placed audition and its take group, failures and Stop. The
// timeline checker looks at every document the tool publishes.

#include "Agent/Executor/Tools/Generation/VoiceTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <memory>

namespace {

using namespace tooltest;

const QString kAuditionNoteStart = QStringLiteral("Voiceover placed as an audition");
const QString kNoVoice =
    QStringLiteral("No voice available \u2014 pass voiceId or clone_voice_from_clip first.");

const AudioClip* placedVoice(const ProjectState& s, const QJsonObject& result) {
  for (const AudioClip& a : s.audio)
    if (uuidText(a.id) == result.value("audioItemId").toString()) return &a;
  return nullptr;
}

VoiceProfile profile(const char* name, const char* voiceId) {
  VoiceProfile p;
  p.name = QString::fromUtf8(name);
  p.voiceId = QString::fromUtf8(voiceId);
  return p;
}

const QList<QorVoices::Stock> kStock{{"standin-narrator", "Nora", "warm"},
                                     {"standin-deep", "Mara", "calm"}};

QCoro::Task<> voiceResultInto(QCoro::Task<ToolResult> running, std::optional<QJsonObject>* out) {
  const ToolResult r = co_await std::move(running);
  *out = r.json.toObject();
}

struct VoiceTools : EditToolTest {
  std::unique_ptr<AudioGenFixtures::Studio> studio;
  QStringList auditions;  // the group ids "qor.voiceAudition" carried
  ObserverToken watching;
  QList<::VoiceTools::LearnedVoice> learned;
  QList<QorVoices::Stock> stock = kStock;
  // The voices the calls choose from: the ones above until a test empties it.
  std::shared_ptr<::VoiceTools::Seams> voices = std::make_shared<::VoiceTools::Seams>();

  void SetUp() override {
    EditToolTest::SetUp();
    studio = std::make_unique<AudioGenFixtures::Studio>();
    watching = NotificationHub::shared().addObserver(
        "qor.voiceAudition", [this](const QVariant& v) { auditions.append(v.toString()); });
    voices->sources = [this](const ProjectState& s) {
      return ::VoiceTools::VoiceSources{
          .profiles = s.voiceProfiles, .learned = learned, .stock = stock};
    };
    tools().voiceTools = voices;
    stores.voice().setStore(&store);
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(watching);
    studio.reset();
    EditToolTest::TearDown();
  }
  QList<QJsonObject> speechBodies() const {
    QList<QJsonObject> out;
    for (const StandInBackend::Request& r : studio->studio.requests()) out.append(r.json());
    return out;
  }
  // The interview on V1 with its sound on A1 (0...20 s).
  static ProjectState interview() { return interviewWithItsSound(); }
};

// ---- the voice ----------------------------------------------------------------

TEST(VoiceChoice, AskedThenProjectThenLearnedThenStock) {
  using ::VoiceTools::LearnedVoice;
  using ::VoiceTools::VoiceChoice;
  const QList<VoiceProfile> two{profile("Old me", "clone-1"), profile("Me", "clone-2")};
  const QList<LearnedVoice> mine{{"My voice", "learned-1"}, {"Later", "learned-2"}};
  const QString unknown = QStringLiteral(
      "is none of this project's voice profiles, the learned voices or the stock voices");
  struct Case {
    const char* name;
    std::optional<QString> asked;
    ::VoiceTools::VoiceSources sources;
    VoiceChoice choice;  // an error: only its start is compared, when not kNoVoice
  };
  const Case cases[] = {
      {"asked and known",
       "standin-deep",
       {.profiles = two, .learned = mine, .stock = kStock},
       {"standin-deep", "Mara", {}}},
      {"asked, a learned voice",
       "learned-2",
       {.profiles = two, .learned = mine, .stock = kStock},
       {"learned-2", "Later", {}}},
      {"the project's last profile",
       std::nullopt,
       {.profiles = two, .learned = mine, .stock = kStock},
       {"clone-2", "Me", {}}},
      {"the first learned voice",
       std::nullopt,
       {.learned = mine, .stock = kStock},
       {"learned-1", "My voice", {}}},
      {"the first stock voice", std::nullopt, {.stock = kStock}, {"standin-narrator", "Nora", {}}},
      {"no voice at all", std::nullopt, {}, {"", "", kNoVoice}},
      {"asked and unknown",
       "someone-else",
       {.profiles = two, .learned = mine, .stock = kStock},
       {"someone-else", "", unknown}},
      {"asked empty", "", {.profiles = two, .learned = mine, .stock = kStock}, {"", "", unknown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VoiceChoice got = ::VoiceTools::chooseVoice(c.asked, c.sources);
    EXPECT_EQ(got.voiceId, c.choice.voiceId);
    EXPECT_EQ(got.voiceName, c.choice.voiceName);
    ASSERT_EQ(got.error.has_value(), c.choice.error.has_value());
    if (got.error) EXPECT_TRUE(got.error->contains(*c.choice.error)) << got.error->toStdString();
  }
  // A profile's name wins over a stock voice of the same id.
  EXPECT_EQ(::VoiceTools::knownVoiceName(
                "standin-deep", {.profiles = {profile("Mine", "standin-deep")}, .stock = kStock}),
            "Mine");
}

// A document's learned voices are the registry's, the user's current one
// first: without a cloned voice in the project it speaks before the stock.
TEST(VoiceChoice, TheLearnedVoicesAreTheRegistrys) {
  VoiceRegistry& registry = VoiceRegistry::shared();
  ASSERT_TRUE(registry.removeAll());
  GlobalVoice older;
  older.name = "Older";
  older.voiceId = "learned-1";
  GlobalVoice yours;
  yours.name = "Your voice";
  yours.voiceId = "learned-2";
  ASSERT_TRUE(registry.registerVoice(older));
  ASSERT_TRUE(registry.registerVoice(yours));
  ProjectState s;
  const ::VoiceTools::VoiceSources sources = ::VoiceTools::documentVoices(s);
  EXPECT_EQ(sources.learned, (QList<::VoiceTools::LearnedVoice>{{"Your voice", "learned-2"},
                                                                {"Older", "learned-1"}}));
  EXPECT_EQ(sources.stock, QorVoices::stock());
  EXPECT_EQ(::VoiceTools::chooseVoice(std::nullopt, sources),
            (::VoiceTools::VoiceChoice{"learned-2", "Your voice", {}}));
  EXPECT_EQ(::VoiceTools::chooseVoice(QStringLiteral("learned-1"), sources).voiceName, "Older");
  s.voiceProfiles = {profile("Me", "clone-1")};
  EXPECT_EQ(::VoiceTools::chooseVoice(std::nullopt, ::VoiceTools::documentVoices(s)).voiceId,
            "clone-1");
  EXPECT_TRUE(registry.removeAll());
  EXPECT_EQ(::VoiceTools::documentVoices(s).withdrawn, (QStringList{"learned-2", "learned-1"}));
  QFile::remove(registry.withdrawnPath());
  registry.reload();
}

TEST_F(VoiceTools, AVoiceOutsideTheSourcesAsksNothing) {
  load(interview());
  const ProjectState before = doc();
  QJsonObject r = run("generate_voiceover",
                      {{"text", "Hello there."}, {"voiceId", "made-up"}, {"atSeconds", 2}});
  EXPECT_EQ(r.keys(), QStringList{"error"});
  EXPECT_TRUE(r.value("error").toString().startsWith("Voice \"made-up\" is none of"))
      << r.value("error").toString().toStdString();
  stock.clear();
  r = run("generate_voiceover", {{"text", "Hello there."}});
  EXPECT_EQ(r, err(kNoVoice));
  EXPECT_EQ(run("generate_voiceover", {{"text", ""}}), err("text required"));
  EXPECT_EQ(run("generate_voiceover", {{"text", 4}}), err("text required"));
  EXPECT_TRUE(studio->studio.requests().isEmpty());
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), 0);
}

// Revoking consent in Settings (the registry's removeAll) withdraws the
// learned voice: a project that still holds it as its cloned voice gets
// the sentence, by default and when the voice is asked for, and nothing is
// spoken; a stock voice still narrates.
TEST_F(VoiceTools, AVoiceWhoseConsentWasWithdrawnIsRefused) {
  voices->sources = {};  // the document's and the registry's
  VoiceRegistry& registry = VoiceRegistry::shared();
  GlobalVoice mine;
  mine.name = "Me";
  mine.voiceId = "clone-2";
  ASSERT_TRUE(registry.registerVoice(mine));
  ASSERT_TRUE(registry.removeAll());
  ProjectState s = interview();
  s.voiceProfiles = {profile("Me", "clone-2")};
  load(s);
  const ProjectState before = doc();
  const QString refusal = QStringLiteral(
      "Consent to voice cloning was withdrawn in Settings, so the cloned voice \"Me\" can't "
      "speak any more. Tell the user; speak with a stock voiceId instead, or "
      "clone_voice_from_clip, which asks their consent again.");
  EXPECT_EQ(run("generate_voiceover", {{"text", "Hello there."}, {"atSeconds", 2}}), err(refusal));
  EXPECT_EQ(run("generate_voiceover", {{"text", "Hello there."}, {"voiceId", "clone-2"}}),
            err(refusal));
  EXPECT_TRUE(studio->studio.requests().isEmpty());
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), 0);

  ASSERT_FALSE(QorVoices::stock().isEmpty());
  studio->studio.answerAudio(2);
  const QJsonObject narrated = run(
      "generate_voiceover", {{"text", "Hello there."}, {"voiceId", QorVoices::stock()[0].voiceId}});
  EXPECT_EQ(narrated.value("ok"), QJsonValue(true));
  EXPECT_EQ(narrated.value("voice").toString(), QorVoices::stock()[0].name);
  // Learned again after a new yes, the voice speaks again.
  ASSERT_TRUE(registry.registerVoice(mine));
  EXPECT_EQ(run("generate_voiceover", {{"text", "Hello again."}}).value("voice").toString(), "Me");
  EXPECT_TRUE(registry.removeAll());
  QFile::remove(registry.withdrawnPath());  // the next test's registry refuses nothing
  registry.reload();
}

TEST_F(VoiceTools, TheProjectsClonedVoiceSpeaksWhenNoneIsAsked) {
  studio->studio.answerAudio(2);
  ProjectState s = interview();
  s.voiceProfiles = {profile("Old me", "clone-1"), profile("Me", "clone-2")};
  load(s);
  const QJsonObject r = run("generate_voiceover", {{"text", "Hello there."}, {"voiceId", 7}});
  EXPECT_EQ(r.value("voice").toString(), "Me");
  ASSERT_EQ(speechBodies().size(), 1);
  EXPECT_EQ(speechBodies()[0].value("voiceId").toString(), "clone-2");
  EXPECT_EQ(speechBodies()[0].value("model").toString(), "eleven_multilingual_v2");
  EXPECT_FALSE(speechBodies()[0].contains("speed"));
}

// ---- the pace fit -------------------------------------------------------------

TEST(VoicePaceFit, ASecondReadOnlyWhenTheWindowIsMissedByMoreThanAPart) {
  const struct {
    const char* name;
    std::optional<double> target;
    double read;
    std::optional<double> speed;
  } cases[] = {
      {"7 s into 5 s: sped up, held at 1.2", 5, 7, 1.2},
      {"5.5 s into 5 s: inside the tolerance", 5, 5.5, std::nullopt},
      {"9 s into 10 s: close enough", 10, 9, std::nullopt},
      {"5 s into 10 s: slowed, held at 0.7", 10, 5, 0.7},
      {"4 s into 5 s: slowed to 0.8", 5, 4, 0.8},
      {"a 1 s window is never fitted", 1, 7, std::nullopt},
      {"nor half a second", 0.5, 7, std::nullopt},
      {"an unmeasured read", 5, 0, std::nullopt},
      {"no window", std::nullopt, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> s = ::VoiceTools::fittedSpeed(c.target, c.read);
    ASSERT_EQ(s.has_value(), c.speed.has_value());
    if (s) EXPECT_NEAR(*s, *c.speed, 1e-9);
    EXPECT_EQ(::VoiceTools::fitNote(c.target, c.read).has_value(), c.speed.has_value());
  }
  EXPECT_EQ(::VoiceTools::fitNote(5, 6.1),
            "The line reads 6.1s even pace-fitted (target 5s). Rewrite it longer/shorter to "
            "truly fill the window, or accept this length.");
}

TEST_F(VoiceTools, AReadThatMissesItsWindowIsReadAgainAtAFittedPace) {
  load(interview());
  studio->studio.enqueue(GenerationStandIn::audio(7));
  studio->studio.enqueue(GenerationStandIn::audio(6.1));
  const QJsonObject r =
      run("generate_voiceover",
          {{"text", "A line that runs long."}, {"fitSeconds", 5}, {"atSeconds", 30}});
  ASSERT_EQ(speechBodies().size(), 2) << QJsonDocument(r).toJson().toStdString();
  EXPECT_FALSE(speechBodies()[0].contains("speed"));
  EXPECT_EQ(speechBodies()[1].value("speed").toDouble(), 1.2);
  EXPECT_NEAR(r.value("durationSeconds").toDouble(), 6.1, 0.1);
  EXPECT_TRUE(
      r.value("fitNote").toString().startsWith("The line reads 6.1s even pace-fitted (target 5s)."))
      << r.value("fitNote").toString().toStdString();
  ASSERT_EQ(auditions.size(), 1);
  const VoiceTakes::Group& g = stores.voice().groups[auditions[0]];
  EXPECT_EQ(g.speed, 1.2);
  ASSERT_EQ(g.items.size(), 1);
  EXPECT_NEAR(g.items[0].duration, 6.1, 0.1);
  EXPECT_EQ(g.items[0].variant, 1);    // so the card's next take is not this read again
  EXPECT_EQ(doc().library.size(), 2);  // only the final read is imported

  // 9 s into 10 s: one read, no note, no speed for the group.
  studio->studio.answerAudio(9);
  const QJsonObject close =
      run("generate_voiceover",
          {{"text", "A line that lands."}, {"fitSeconds", 10}, {"atSeconds", 40}});
  EXPECT_EQ(speechBodies().size(), 3);
  EXPECT_FALSE(close.contains("fitNote"));
  ASSERT_EQ(auditions.size(), 2);
  EXPECT_EQ(stores.voice().groups[auditions[1]].speed, std::nullopt);
}

// ---- the library and the placement -------------------------------------------

TEST_F(VoiceTools, WithoutATimeTheLineIsOnlyInTheLibrary) {
  studio->studio.answerAudio(2);
  load(interview());
  const QJsonObject r = run("generate_voiceover", {{"text", "Just the file."}});
  EXPECT_EQ(r.value("ok"), QJsonValue(true));
  EXPECT_EQ(r.value("voice").toString(), "Nora");
  EXPECT_EQ(r.value("cached"), QJsonValue(false));
  EXPECT_EQ(r.value("note").toString(),
            "In the library, not placed. add_media_to_timeline with atSeconds to land it.");
  EXPECT_FALSE(r.contains("audioItemId") || r.contains("fitNote"));
  ASSERT_EQ(doc().library.size(), 2);
  EXPECT_EQ(uuidText(doc().library[1].id), r.value("mediaId").toString());
  EXPECT_EQ(doc().audio.size(), 1);
  EXPECT_TRUE(stores.voice().groups.isEmpty());
  EXPECT_TRUE(auditions.isEmpty());
  EXPECT_EQ(undoSteps(), 1);

  // The same line again: served from disk, the same library item.
  const QJsonObject again = run("generate_voiceover", {{"text", "Just the file."}});
  EXPECT_EQ(again.value("cached"), QJsonValue(true));
  EXPECT_EQ(again.value("mediaId"), r.value("mediaId"));
  EXPECT_EQ(studio->studio.requests().size(), 1);
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(VoiceTools, APlacedLineIsAnAuditionOnAFreeLane) {
  studio->studio.answerAudio(3);
  struct Case {
    const char* name;
    QJsonObject extra;
    bool everyLaneBusy;
    double volume;
    int lane;  // -1: not placed
    double start;
  };
  const Case cases[] = {
      {"at 12 s over the interview: A2", {}, false, 1.0, 1, 12},
      {"a loud volume holds at 1", {{"volume", 1.4}}, false, 1, 1, 12},
      {"a negative volume is 0", {{"volume", -0.2}}, false, 0, 1, 12},
      {"a volume as text is 1", {{"volume", "loud"}}, false, 1, 1, 12},
      {"the asked lane", {{"lane", 3}}, false, 1, 3, 12},
      {"a negative time starts at 0", {{"atSeconds", -3}}, false, 1, 1, 0},
      {"every lane busy", {}, true, 1, -1, 0},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = interview();
    if (c.everyLaneBusy)
      for (qint64 lane = 1; lane < 8; ++lane) s.audio.append(sound(0, 30, lane, "room.wav"));
    load(s);
    stores.voice().groups.clear();
    auditions.clear();
    QJsonObject input{{"text", QStringLiteral("Line number %1.").arg(++made)}, {"atSeconds", 12}};
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) input.insert(it.key(), it.value());
    QJsonObject r;
    {
      EditFixtures::CheckEveryStep checked(store);
      r = run("generate_voiceover", input);
      EXPECT_EQ(doc().library.size(), 2);  // in the library either way
      if (c.lane < 0) {
        EXPECT_TRUE(r.value("placementError").toString().startsWith("No open audio lane"))
            << QJsonDocument(r).toJson().toStdString();
        EXPECT_FALSE(r.contains("audioItemId") || r.contains("timelineStart"));
        EXPECT_FALSE(r.value("note").toString().startsWith(kAuditionNoteStart));
        EXPECT_TRUE(r.value("note").toString().contains("NOT placed"));
        EXPECT_EQ(doc().audio.size(), 8);
        EXPECT_EQ(undoSteps(), 1);  // the import only
        EXPECT_TRUE(stores.voice().groups.isEmpty());
        EXPECT_TRUE(auditions.isEmpty());
        continue;
      }
      const AudioClip* line = placedVoice(doc(), r);
      ASSERT_TRUE(line) << QJsonDocument(r).toJson().toStdString();
      EXPECT_EQ(line->track, c.lane);
      EXPECT_EQ(line->timelineStart, c.start);
      EXPECT_EQ(r.value("timelineStart").toDouble(), c.start);  // where it really starts
      EXPECT_EQ(line->volume, c.volume);
      EXPECT_EQ(line->fadeIn, 0.05);
      EXPECT_EQ(line->fadeOut, 0.05);
      EXPECT_TRUE(line->isProvisional);
      EXPECT_NEAR(line->sourceDuration, 3, 0.1);
      EXPECT_TRUE(r.value("note").toString().startsWith(kAuditionNoteStart));
      EXPECT_EQ(undoSteps(), 2);  // the import, then the placement with its settings

      // The group: an upper-case UUID with dashes, posted, holding the clip.
      ASSERT_EQ(auditions.size(), 1);
      const QString id = auditions[0];
      EXPECT_TRUE(
          QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
              .match(id)
              .hasMatch())
          << id.toStdString();
      ASSERT_TRUE(stores.voice().groups.contains(id));
      const VoiceTakes::Group& g = stores.voice().groups[id];
      EXPECT_EQ(g.kind, VoiceTakes::Kind::narration);
      EXPECT_EQ(g.clipID, line->id);
      EXPECT_EQ(g.script, input.value("text").toString());
      EXPECT_EQ(g.voiceId, "standin-narrator");
      EXPECT_EQ(g.voiceName, "Nora");
      EXPECT_FALSE(g.originalItemID || g.hadGain || g.previousText);

      // One undo takes the placement and its settings away together.
      const QUuid placed = line->id;
      store.undo();
      EXPECT_FALSE(std::any_of(doc().audio.begin(), doc().audio.end(),
                               [&](const AudioClip& a) { return a.id == placed; }));
      EXPECT_EQ(doc().library.size(), 2);
    }
  }
}

TEST_F(VoiceTools, AFailedReadAnswersItsCauseAndWritesNothing) {
  load(interview());
  const ProjectState before = doc();
  studio->studio.enqueue(GenerationStandIn::audio(7));
  studio->studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::plain500));
  const QJsonObject r = run("generate_voiceover",
                            {{"text", "Too long a line."}, {"fitSeconds", 5}, {"atSeconds", 2}});
  EXPECT_EQ(r.value("cause").toString(), "generation_failed")
      << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(r.value("retryable"), QJsonValue(true));
  EXPECT_FALSE(r.contains("mediaId"));
  EXPECT_EQ(doc(), before);  // the first read is not imported either
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(stores.voice().groups.isEmpty());
}

TEST_F(VoiceTools, AStoppedReadWritesNothingAndTheToolHasItsLongLimit) {
  studio->studio.enqueue(GenerationStandIn::held());
  load(interview());
  const ProjectState before = doc();
  auto cancel = std::make_shared<CancelSignal>();
  std::optional<QJsonObject> answered;
  QCoro::Task<ToolResult> running = [&] {
    const ToolCallCancel::Scope scope(cancel);
    return ToolDispatch::run(context(), "generate_voiceover",
                             {{"text", "Never heard."}, {"atSeconds", 2}});
  }();
  QCoro::Task<> calling = voiceResultInto(std::move(running), &answered);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !studio->studio.requests().isEmpty(); }));
  cancel->cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answered.has_value(); }));
  EXPECT_EQ(*answered, EditTools::stoppedError());
  EXPECT_EQ(doc(), before);
  EXPECT_TRUE(stores.voice().groups.isEmpty());
  // Over the sound studio's own 300 s reply limit.
  EXPECT_EQ(ToolCallRules::sequentialSeconds("generate_voiceover"), 600);
}

}  // namespace
