// "fix_spoken_line" through the dispatch, against the sound studio on the
// loopback stand-in and a transcript in the cache: which sentence it finds,
// the voice, the pace fit, the patch and the envelope in one undo step, the
// refusals that leave everything as it was, and the patch group the card
// then drives (discard, keep, a take after keep). The timeline checker
// looks at every document the tool and the store publish.

#include "Agent/Executor/Tools/Generation/VoiceTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/AtomicFile.h"
#include "Platform/NotificationHub.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tooltest;
using ::VoiceTools::FixSpanChoice;

const QString kFindOrAt = QStringLiteral("Pass find (words from the flubbed line) or atSeconds.");
const QString kNeedsVoiceNote = QStringLiteral(
    "No cloned voice on this project. Offer the user two roads: clone_voice_from_clip on this "
    "clip (asks their consent), or an explicit stock voiceId if they'd rather not.");

// The interview's sentences (source seconds). "It costs" starts where
// "Welcome back." ends; "Bye." lasts 0.2 s; the last runs past 10 s.
const QList<std::tuple<const char*, double, double>> kWords{
    {"Welcome", 1.0, 1.5}, {"back.", 1.6, 2.0},    {"It", 2.0, 2.3},    {"costs", 2.4, 2.8},
    {"forty", 2.9, 3.4},   {"dollars.", 3.5, 4.0}, {"Order", 4.2, 4.8}, {"today.", 4.9, 5.2},
    {"Bye.", 6.0, 6.2},    {"See", 9.0, 9.5},      {"you", 9.6, 10.0},  {"soon.", 10.1, 11.0}};

QList<SpeechMap::Sentence> sentences() {
  return {{"Welcome back.", 1.0, 2.0},
          {"It costs forty dollars.", 2.0, 4.0},
          {"Order today.", 4.2, 5.2},
          {"Bye.", 6.0, 6.2},
          {"See you soon.", 9.0, 11.0}};
}

VoiceProfile profileOf(const char* name, const char* voiceId) {
  VoiceProfile p;
  p.name = QString::fromUtf8(name);
  p.voiceId = QString::fromUtf8(voiceId);
  return p;
}

struct FixSpokenLine : EditToolTest {
  std::unique_ptr<AudioGenFixtures::Studio> studio;
  QTemporaryDir dir;
  QUrl talk;    // the interview's file, with a cached transcript
  QUrl silent;  // a file with none
  QStringList auditions;
  ObserverToken watching;
  QList<VoiceProfile> profiles{profileOf("Me", "clone-1")};
  QList<::VoiceTools::LearnedVoice> learned;
  QStringList withdrawn;  // voice ids whose cloning consent was withdrawn
  AudioClip original;
  VideoClip picture;

  void SetUp() override {
    EditToolTest::SetUp();
    studio = std::make_unique<AudioGenFixtures::Studio>();
    talk = QUrl::fromLocalFile(dir.filePath("interview.m4a"));
    silent = QUrl::fromLocalFile(dir.filePath("silent.m4a"));
    for (const QUrl& u : {talk, silent}) ASSERT_TRUE(AtomicFile::write(u.toLocalFile(), "x").ok());
    Transcript t;
    QStringList text;
    for (const auto& [w, start, end] : kWords) {
      t.words.append(TranscriptWord{QString::fromUtf8(w), start, end, std::nullopt});
      text << QString::fromUtf8(w);
    }
    t.text = text.join(' ');
    ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(talk), t.encoded()).ok());
    watching = NotificationHub::shared().addObserver(
        "qor.voiceAudition", [this](const QVariant& v) { auditions.append(v.toString()); });
    auto voices = std::make_shared<::VoiceTools::Seams>();
    voices->sources = [this](const ProjectState& s) {
      return ::VoiceTools::VoiceSources{
          s.voiceProfiles, learned, {{"standin-narrator", "Nora", "warm"}}, withdrawn};
    };
    tools().voiceTools = std::move(voices);
    stores.voice().setStore(&store);
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(watching);
    QFile::remove(Transcription::cacheFile(talk));
    studio.reset();
    EditToolTest::TearDown();
  }

  // The interview on V1, its sound on A1 (0...10 s of the file, volume 0.8),
  // two lanes, the cloned voice on the project.
  ProjectState interview() {
    ProjectState s;
    picture = clip(0, 10, 0, "interview.m4a");
    picture.sourceURL = talk;
    picture.isMuted = true;
    original = sound(0, 10, 0, "interview.m4a");
    original.sourceURL = talk;
    original.volume = 0.8;
    picture.linkID = original.linkID = QUuid::createUuid();
    s.clips = {picture};
    s.audio = {original};
    s.audioTrackCount = 1;
    s.voiceProfiles = profiles;
    return s;
  }
  QList<QJsonObject> speechBodies() const {
    QList<QJsonObject> out;
    for (const StandInBackend::Request& r : studio->studio.requests()) out.append(r.json());
    return out;
  }
  QJsonObject fix(QJsonObject input) {
    if (!input.contains("clipId")) input.insert("clipId", idOf(original.id));
    if (!input.contains("say")) input.insert("say", "It costs fifty dollars.");
    return run("fix_spoken_line", input);
  }
};

// ---- the sentence -------------------------------------------------------------

TEST(FixSpan, FindTrimmedCaseBlindElseTheSecondItHolds) {
  AudioClip whole = sound(0, 10, 0, "interview.m4a");
  AudioClip late = sound(20, 8, 0, "interview.m4a", 1.5);  // from 1.5 s of the file, at 20 s
  const struct {
    const char* name;
    std::optional<QString> find;
    std::optional<double> at;
    const AudioClip* clip;
    int sentence;  // -1: kFindOrAt
    double start, end;
  } cases[] = {
      {"words in another case", "FORTY dollars", std::nullopt, &whole, 1, 2, 4},
      {"trimmed before matching", "  forty ", std::nullopt, &whole, 1, 2, 4},
      {"the first match wins", "o", std::nullopt, &whole, 0, 1, 2},
      {"find wins over atSeconds", "today", 3.0, &whole, 2, 4.2, 5.2},
      {"a blank find counts as absent", " ", 3.0, &whole, 1, 2, 4},
      {"a blank find alone", " ", std::nullopt, &whole, -1, 0, 0},
      {"an empty find alone", "", std::nullopt, &whole, -1, 0, 0},
      {"a shared boundary: the earlier", std::nullopt, 2.0, &whole, 0, 1, 2},
      {"a sentence's own start", std::nullopt, 4.2, &whole, 2, 4.2, 5.2},
      {"between sentences", std::nullopt, 5.6, &whole, -1, 0, 0},
      {"past the out-point: to the clip's end", "soon", std::nullopt, &whole, 4, 9, 10},
      {"before the in-point: from the clip's start", "welcome", std::nullopt, &late, 0, 20, 20.5},
      {"a timeline second of a moved clip", std::nullopt, 21.0, &late, 1, 20.5, 22.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixSpanChoice got = ::VoiceTools::chooseFixSpan(sentences(), c.find, c.at, *c.clip);
    if (c.sentence < 0) {
      EXPECT_FALSE(got.span);
      EXPECT_EQ(got.error, err(kFindOrAt));
      continue;
    }
    ASSERT_TRUE(got.span) << QJsonDocument(got.error).toJson().toStdString();
    EXPECT_EQ(got.span->sentence, c.sentence);
    EXPECT_NEAR(got.span->start, c.start, 1e-9);
    EXPECT_NEAR(got.span->end, c.end, 1e-9);
  }

  // Not found: the search text as matched, and every sentence.
  const FixSpanChoice missing =
      ::VoiceTools::chooseFixSpan(sentences(), QStringLiteral(" Sixty Dollars "), 3.0, whole);
  EXPECT_EQ(missing.error.value("error").toString(),
            "Couldn't find \"sixty dollars\" in the transcript.");
  EXPECT_EQ(missing.error.value("sentences").toArray(),
            (QJsonArray{"Welcome back.", "It costs forty dollars.", "Order today.", "Bye.",
                        "See you soon."}));

  // Trimmed out: a clip that uses 0...1.02 s overlaps "Welcome back." by
  // only 0.02 s.
  const AudioClip head = sound(0, 1.02, 0, "interview.m4a");
  EXPECT_EQ(::VoiceTools::chooseFixSpan(sentences(), QStringLiteral("welcome"), {}, head).error,
            err("That sentence is trimmed out of this clip."));

  // The context: up to two sentences either side; a 0.2 s sentence is
  // fitted against 0.3 s.
  const FixSpanChoice bye =
      ::VoiceTools::chooseFixSpan(sentences(), QStringLiteral("bye"), {}, whole);
  ASSERT_TRUE(bye.span);
  EXPECT_EQ(bye.span->previousText, "It costs forty dollars. Order today.");
  EXPECT_EQ(bye.span->nextText, "See you soon.");
  EXPECT_NEAR(bye.span->target, 0.3, 1e-9);
  const FixSpanChoice first =
      ::VoiceTools::chooseFixSpan(sentences(), QStringLiteral("welcome"), {}, whole);
  ASSERT_TRUE(first.span);
  EXPECT_EQ(first.span->previousText, std::nullopt);
}

TEST(FixSpan, APatchIsReadAgainOnlyWhenItMissesByMoreThanAPart) {
  const struct {
    const char* name;
    double target, read;
    std::optional<double> speed;
  } cases[] = {
      {"2.2 s for 2.0 s: used as is", 2.0, 2.2, std::nullopt},
      {"2.6 s for 2.0 s: held at 1.2, not 1.3", 2.0, 2.6, 1.2},
      {"1.0 s for 2.0 s: held at 0.7", 2.0, 1.0, 0.7},
      {"1.6 s for 2.0 s: slowed to 0.8", 2.0, 1.6, 0.8},
      {"0.25 s for a 0.2 s sentence: fitted against 0.3", 0.2, 0.25, 0.25 / 0.3},
      {"an unmeasured read", 2.0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> s = ::VoiceTools::patchSpeed(c.target, c.read);
    ASSERT_EQ(s.has_value(), c.speed.has_value());
    if (s) EXPECT_NEAR(*s, *c.speed, 1e-9);
  }
}

TEST(FixVoice, AskedThenTheProjectsThenYoursElseItAsks) {
  const QList<VoiceProfile> two{profileOf("Old me", "clone-1"), profileOf("Me", "clone-2")};
  const QList<::VoiceTools::LearnedVoice> mine{{"Your voice", "learned-1"}, {"Later", "learned-2"}};
  const QList<QorVoices::Stock> stock{{"standin-narrator", "Nora", "warm"}};
  const struct {
    const char* name;
    std::optional<QString> asked;
    ::VoiceTools::VoiceSources sources;
    const char* voiceId;  // "": needs a voice
    const char* voiceName;
  } cases[] = {
      {"an explicit stock voice beats both",
       "standin-narrator",
       {.profiles = two, .learned = mine, .stock = stock},
       "standin-narrator",
       "Nora"},
      {"the project's last profile beats yours",
       std::nullopt,
       {.profiles = two, .learned = mine, .stock = stock},
       "clone-2",
       "Me"},
      {"your learned voice",
       std::nullopt,
       {.learned = mine, .stock = stock},
       "learned-1",
       "Your voice"},
      {"only stock voices: it asks", std::nullopt, {.stock = stock}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ::VoiceTools::FixVoice got = ::VoiceTools::chooseFixVoice(c.asked, c.sources);
    EXPECT_EQ(got.needsVoice, QString::fromUtf8(c.voiceId).isEmpty());
    EXPECT_EQ(got.choice.voiceId, c.voiceId);
    EXPECT_EQ(got.choice.voiceName, c.voiceName);
  }
  // An id of no known voice is refused, not spoken.
  const ::VoiceTools::FixVoice unknown = ::VoiceTools::chooseFixVoice(
      QStringLiteral("made-up"), {.profiles = two, .learned = mine, .stock = stock});
  EXPECT_FALSE(unknown.needsVoice);
  ASSERT_TRUE(unknown.choice.error);
  EXPECT_TRUE(unknown.choice.error->startsWith("Voice \"made-up\" is none of"));
}

// ---- answers that change nothing -----------------------------------------------

TEST_F(FixSpokenLine, EveryRefusalAnswersAndChangesNothing) {
  ProjectState s = interview();
  AudioClip mute = sound(20, 5, 0, "silent.m4a");
  mute.sourceURL = silent;
  s.audio.append(mute);
  load(s);
  const ProjectState before = doc();
  const QString phrase = "Couldn't find \"sixty\" in the transcript.";
  const struct {
    const char* name;
    QJsonObject input;
    QJsonObject answer;  // "sentences" compared by count when present
  } cases[] = {
      {"no say",
       {{"say", QJsonValue()}},
       err("say required \u2014 the corrected line, exactly as it should be spoken")},
      {"an empty say",
       {{"say", ""}},
       err("say required \u2014 the corrected line, exactly as it should be spoken")},
      {"a say that is no text",
       {{"say", 4}},
       err("say required \u2014 the corrected line, exactly as it should be spoken")},
      {"no clip id", {{"clipId", 12}}, err("clipId required (the clip whose line is wrong)")},
      {"no such clip",
       {{"clipId", idOf(QUuid::createUuid())}},
       err("No audio found for that clip \u2014 is its audio separated onto a lane?")},
      {"a lower-case id",
       {{"clipId", idOf(original.id).toLower()}},
       err("No audio found for that clip \u2014 is its audio separated onto a lane?")},
      {"no transcript",
       {{"clipId", idOf(mute.id)}, {"find", "x"}},
       err("No transcript for this clip yet \u2014 get_transcript first.")},
      {"not in the transcript", {{"find", "Sixty"}}, {{"error", phrase}}},
      {"a blank find", {{"find", " "}}, err(kFindOrAt)},
      {"neither find nor a second", {}, err(kFindOrAt)},
      {"a second between sentences", {{"atSeconds", 5.6}}, err(kFindOrAt)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject input = c.input;
    const QJsonObject r = fix(input);
    if (c.answer.value("error").toString() == phrase) {
      EXPECT_EQ(r.value("error").toString(), phrase);
      EXPECT_EQ(r.value("sentences").toArray().size(), 5);
      EXPECT_EQ(r.keys(), (QStringList{"error", "sentences"}));
    } else {
      EXPECT_EQ(r, c.answer) << QJsonDocument(r).toJson().toStdString();
    }
  }
  // The linked video clip's id reaches its sound.
  studio->studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::plain500));
  const QJsonObject failed = fix({{"clipId", idOf(picture.id)}, {"find", "forty"}});
  EXPECT_EQ(failed.keys(), QStringList{"error"}) << QJsonDocument(failed).toJson().toStdString();
  EXPECT_FALSE(failed.value("error").toString().isEmpty());
  EXPECT_EQ(speechBodies().size(), 1);

  // No cloned voice and no learned one: it asks instead of speaking.
  ProjectState bare = s;
  bare.voiceProfiles.clear();
  load(bare);
  EXPECT_EQ(fix({{"find", "forty"}}),
            (QJsonObject{{"needsVoice", true}, {"note", kNeedsVoiceNote}}));
  EXPECT_EQ(speechBodies().size(), 1);
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_EQ(doc().audio, before.audio);
  EXPECT_TRUE(stores.voice().groups.isEmpty());
  EXPECT_TRUE(auditions.isEmpty());
}

// The project's cloned voice after its consent was withdrawn: refused
// whether it is the default or asked for, with the sentence that says so;
// nothing is spoken or changed. The stock voice, asked for, still speaks.
TEST_F(FixSpokenLine, AVoiceWhoseConsentWasWithdrawnIsRefused) {
  withdrawn = {"clone-1"};
  load(interview());
  const ProjectState before = doc();
  const QString refusal = QStringLiteral(
      "Consent to voice cloning was withdrawn in Settings, so the cloned voice \"Me\" can't "
      "speak any more. Tell the user; speak with a stock voiceId instead, or "
      "clone_voice_from_clip, which asks their consent again.");
  EXPECT_EQ(fix({{"find", "forty"}}), err(refusal));
  EXPECT_EQ(fix({{"find", "forty"}, {"voiceId", "clone-1"}}), err(refusal));
  EXPECT_TRUE(speechBodies().isEmpty());
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(auditions.isEmpty());

  studio->studio.answerAudio(2.2);
  const QJsonObject stock = fix({{"find", "forty"}, {"voiceId", "standin-narrator"}});
  EXPECT_EQ(stock.value("ok"), QJsonValue(true)) << QJsonDocument(stock).toJson().toStdString();
  EXPECT_EQ(stock.value("voice").toString(), "Nora");
}

// The fix never lands over other sound: a locked original lane, or no open
// lane above it up to A8, refuses with the revision and the undo depth as
// they were (a lock before anything is spoken).
TEST_F(FixSpokenLine, NoOpenLaneAboveOrALockedLaneRefusesWithNothingChanged) {
  studio->studio.answerAudio(2.2);
  const struct {
    const char* name;
    std::function<void(ProjectState&)> setUp;
    bool speaks;
    const char* refusal;  // how the answer begins
  } cases[] = {
      {"the original's lane locked", [](ProjectState& s) { s.lockedAudioTracks = {0}; }, false,
       "The clip's lane A1 is locked \u2014 unlock it to fix a line on it; nothing was changed."},
      {"every lane above holds sound there",
       [](ProjectState& s) {
         for (qint64 lane = 1; lane < 8; ++lane) s.audio.append(sound(0, 30, lane, "room.wav"));
         s.audioTrackCount = 8;
       },
       true, "No open audio lane above A1 from 2.0s to "},
      {"the lanes above locked or busy",
       [](ProjectState& s) {
         for (qint64 lane = 1; lane < 8; ++lane)
           if (lane % 2)
             s.lockedAudioTracks.insert(lane);
           else
             s.audio.append(sound(0, 30, lane, "room.wav"));
         s.audioTrackCount = 8;
       },
       true, "No open audio lane above A1 from 2.0s to "},
      {"the original on A8",
       [](ProjectState& s) {
         s.audio[0].track = 7;
         s.audioTrackCount = 8;
       },
       true, "No open audio lane above A8 from 2.0s to "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = interview();
    c.setUp(s);
    load(s);
    const qsizetype asked = studio->studio.requests().size();
    const qint64 revision = store.revision();
    const ProjectState before = doc();
    // A line of its own, so it is not served from an earlier case's read.
    const QJsonObject r = fix({{"find", "forty"}, {"say", QString::fromUtf8(c.name)}});
    EXPECT_EQ(r.keys(), QStringList{"error"}) << QJsonDocument(r).toJson().toStdString();
    EXPECT_TRUE(r.value("error").toString().startsWith(QString::fromUtf8(c.refusal)))
        << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("error").toString().endsWith("nothing was changed."));
    EXPECT_EQ(studio->studio.requests().size(), asked + (c.speaks ? 1 : 0));
    EXPECT_EQ(store.revision(), revision);
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(doc(), before);
    EXPECT_TRUE(stores.voice().groups.isEmpty());
    EXPECT_TRUE(auditions.isEmpty());
  }
}

// ---- the patch ------------------------------------------------------------------

TEST_F(FixSpokenLine, ThePatchLandsAboveTheSilencedSentenceInOneStep) {
  studio->studio.answerAudio(2.2);  // 10 % over the 2 s sentence: used as is
  ProjectState s = interview();
  s.audio.append(sound(1, 4, 1, "room.wav"));  // A2 is busy over the sentence
  s.audioTrackCount = 2;
  load(s);
  const QString say = "It costs fifty dollars, and that is final.";  // 42 characters
  EditFixtures::CheckEveryStep checked(store);
  const QJsonObject r = fix({{"find", "FORTY"}, {"say", say}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(r.keys(), (QStringList{"note", "ok", "patchItemId", "patchSeconds", "replaced",
                                   "spanSeconds", "timelineStart", "voice", "with"}));
  EXPECT_EQ(r.value("replaced").toString(), "It costs forty dollars.");
  EXPECT_EQ(r.value("with").toString(), say);
  EXPECT_EQ(r.value("spanSeconds").toDouble(), 2.0);
  EXPECT_NEAR(r.value("patchSeconds").toDouble(), 2.2, 0.06);
  EXPECT_EQ(r.value("voice").toString(), "Me");
  EXPECT_EQ(r.value("timelineStart").toDouble(), 2.0);
  EXPECT_TRUE(r.value("note").toString().startsWith("Patched non-destructively"));

  // One read, with the sentences either side as context.
  ASSERT_EQ(speechBodies().size(), 1);
  const QJsonObject asked = speechBodies()[0];
  EXPECT_EQ(asked.value("voiceId").toString(), "clone-1");
  EXPECT_EQ(asked.value("model").toString(), "eleven_multilingual_v2");
  EXPECT_FALSE(asked.contains("speed"));
  EXPECT_EQ(asked.value("previousText").toString(), "Welcome back.");
  EXPECT_EQ(asked.value("nextText").toString(), "Order today. Bye.");

  // The patch on A3, the first open lane above the original.
  const AudioClip& patch = soundWith(QUuid(r.value("patchItemId").toString()));
  EXPECT_EQ(patch.name, "fix: " + say.left(28));
  EXPECT_EQ(patch.track, 2);
  EXPECT_EQ(patch.timelineStart, 2.0);
  EXPECT_EQ(patch.sourceStart, 0);
  EXPECT_NEAR(patch.sourceDuration, 2.2, 0.06);
  EXPECT_EQ(patch.volume, 0.8);
  EXPECT_EQ(patch.fadeIn, 0.03);
  EXPECT_EQ(patch.fadeOut, 0.03);
  EXPECT_FALSE(patch.gain || patch.linkID || patch.isMuted);
  EXPECT_TRUE(patch.isProvisional);
  EXPECT_EQ(doc().audioTrackCount, 3);
  // The original silenced over the sentence.
  const AudioClip& silenced = soundWith(original.id);
  EXPECT_EQ(silenced.gain, VoiceTakes::silencingGain(2.0, 4.0, original));

  // The patch group, announced.
  ASSERT_EQ(auditions.size(), 1);
  const VoiceTakes::Group g = stores.voice().groups.value(auditions[0]);
  EXPECT_EQ(g.kind, VoiceTakes::Kind::patch);
  EXPECT_EQ(g.clipID, patch.id);
  EXPECT_EQ(g.originalItemID, original.id);
  EXPECT_EQ(g.patchStart, 2.0);
  EXPECT_EQ(g.patchEnd, 4.0);
  EXPECT_FALSE(g.hadGain || g.savedGain);
  EXPECT_EQ(g.script, say);
  EXPECT_EQ(g.voiceId, "clone-1");
  EXPECT_EQ(g.speed, std::nullopt);
  EXPECT_EQ(g.previousText, "Welcome back.");
  EXPECT_EQ(g.nextText, "Order today. Bye.");

  // The import, then one step with the envelope, the patch and the lane
  // count: one undo takes all three.
  ASSERT_EQ(undoSteps(), 2);
  store.undo();
  EXPECT_EQ(doc().audio.size(), 2);
  EXPECT_EQ(doc().audio[0].gain, std::nullopt);
  EXPECT_EQ(doc().audioTrackCount, 2);
  EXPECT_EQ(doc().library.size(), 1);
  store.redo();
  EXPECT_EQ(doc().audio.size(), 3);
  EXPECT_GE(checked.steps(), 4);
}

TEST_F(FixSpokenLine, AReadThatMissesIsReadAgainAtItsPace) {
  load(interview());
  studio->studio.enqueue(GenerationStandIn::audio(2.6));  // 30 % over
  studio->studio.enqueue(GenerationStandIn::audio(2.05));
  EditFixtures::CheckEveryStep checked(store);
  const QJsonObject r = fix({{"atSeconds", 3.0}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
  ASSERT_EQ(speechBodies().size(), 2);
  EXPECT_EQ(speechBodies()[1].value("speed").toDouble(), 1.2);
  EXPECT_NEAR(r.value("patchSeconds").toDouble(), 2.05, 0.06);
  ASSERT_EQ(auditions.size(), 1);
  const VoiceTakes::Group g = stores.voice().groups.value(auditions[0]);
  EXPECT_EQ(g.speed, 1.2);
  ASSERT_EQ(g.items.size(), 1);
  EXPECT_EQ(g.items[0].variant, 1);    // the card's next take is a fresh read
  EXPECT_EQ(doc().library.size(), 1);  // only the final read is imported
  EXPECT_EQ(soundWith(QUuid(r.value("patchItemId").toString())).track, 1);
}

// ---- the card's verbs on a fix ---------------------------------------------------

TEST_F(FixSpokenLine, DiscardPutsTheOriginalsEnvelopeBackExactly) {
  studio->studio.answerAudio(2.0);
  const QList<GainPoint> earlier{{0, 0.5, "hold"}, {3, 1.0, "sCurve"}, {10, 0.7, "hold"}};
  for (const bool hadEnvelope : {true, false}) {
    SCOPED_TRACE(hadEnvelope ? "an envelope before" : "no envelope before");
    ProjectState s = interview();
    if (hadEnvelope) s.audio[0].gain = earlier;
    load(s);
    auditions.clear();
    EditFixtures::CheckEveryStep checked(store);
    const QJsonObject r = fix({{"find", "forty"}});
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
    ASSERT_EQ(auditions.size(), 1);
    const VoiceTakes::Group g = stores.voice().groups.value(auditions[0]);
    EXPECT_EQ(g.hadGain, hadEnvelope);
    EXPECT_NE(soundWith(original.id).gain, s.audio[0].gain);
    stores.voice().discard(auditions[0]);
    EXPECT_EQ(soundWith(original.id).gain, s.audio[0].gain);
    EXPECT_EQ(doc().audio.size(), 1);
    EXPECT_FALSE(stores.voice().groups.contains(auditions[0]));
  }
}

TEST_F(FixSpokenLine, KeepOnTheOriginalSwitchesToTheFixAndALaterTakeLeavesIt) {
  studio->studio.enqueue(GenerationStandIn::audio(2.0));
  load(interview());
  EditFixtures::CheckEveryStep checked(store);
  const QJsonObject r = fix({{"find", "forty"}});
  ASSERT_EQ(auditions.size(), 1);
  const QString id = auditions[0];
  const QUuid patchID(r.value("patchItemId").toString());
  VoiceTakes& takes = stores.voice();

  // Heard on the original: the fix muted, the original's envelope gone.
  EXPECT_EQ(takes.toggleAB(id), std::nullopt);
  EXPECT_TRUE(soundWith(patchID).isMuted);
  EXPECT_EQ(soundWith(original.id).gain, std::nullopt);
  const qsizetype steps = undoSteps();
  takes.keep(id);
  EXPECT_FALSE(takes.groups[id].showingOriginal);
  EXPECT_TRUE(takes.groups[id].isKept);
  EXPECT_FALSE(soundWith(patchID).isMuted);
  EXPECT_FALSE(soundWith(patchID).isProvisional);
  EXPECT_EQ(soundWith(original.id).gain, VoiceTakes::silencingGain(2, 4, soundWith(original.id)));
  EXPECT_EQ(undoSteps(), steps + 1);

  // A take that arrives after keep joins the group; the kept patch plays on.
  const QUrl kept = soundWith(patchID).sourceURL;
  studio->studio.enqueue(GenerationStandIn::audio(1.8));
  EXPECT_EQ(takes.generateAnother(id), std::nullopt);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !takes.groups[id].isGenerating; }, 60000));
  EXPECT_EQ(takes.groups[id].items.size(), 2);
  EXPECT_EQ(takes.groups[id].index, 0);
  EXPECT_EQ(soundWith(patchID).sourceURL, kept);
}

TEST_F(FixSpokenLine, AStoppedReadWritesNothingAndTheToolHasItsLongLimit) {
  studio->studio.enqueue(GenerationStandIn::held());
  load(interview());
  const ProjectState before = doc();
  auto cancel = std::make_shared<CancelSignal>();
  std::optional<ToolResult> answered;
  QCoro::Task<ToolResult> running = [&] {
    const ToolCallCancel::Scope scope(cancel);
    return ToolDispatch::run(context(), "fix_spoken_line",
                             {{"clipId", idOf(original.id)}, {"find", "forty"}, {"say", "Fifty."}});
  }();
  auto waiting = [](QCoro::Task<ToolResult> t, std::optional<ToolResult>* out) -> QCoro::Task<> {
    *out = co_await std::move(t);
  }(std::move(running), &answered);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !studio->studio.requests().isEmpty(); }));
  cancel->cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answered.has_value(); }));
  EXPECT_EQ(answered->json.toObject(), EditTools::stoppedError());
  EXPECT_EQ(doc(), before);
  EXPECT_TRUE(stores.voice().groups.isEmpty());
  // Over the sound studio's own 300 s reply limit.
  EXPECT_EQ(ToolCallRules::sequentialSeconds("fix_spoken_line"), 600);
}

}  // namespace
