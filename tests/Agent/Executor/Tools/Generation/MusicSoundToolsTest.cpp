// The music and sound-effect tools through the dispatch, against the sound
// studio on the loopback stand-in: beat reading onto the library, the bed's
// request, placement and audition, the effect's placement, the prompt's
// suffixes, failures and Stop.

#include "Agent/Executor/Tools/Generation/MusicSoundTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/ToolCallRules.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tooltest;

const QString kBedNoteStart = QStringLiteral("Bed placed as an audition");

// The audio clip a result names, or null.
const AudioClip* placedClip(const ProjectState& s, const QJsonObject& result) {
  for (const AudioClip& a : s.audio)
    if (uuidText(a.id) == result.value("audioItemId").toString()) return &a;
  return nullptr;
}

QCoro::Task<> resultInto(QCoro::Task<ToolResult> running, std::optional<QJsonObject>* out) {
  const ToolResult r = co_await std::move(running);
  *out = r.json.toObject();
}

struct MusicSoundTools : EditToolTest {
  std::unique_ptr<AudioGenFixtures::Studio> studio;
  QStringList auditions;  // the group ids "qor.musicAudition" carried
  ObserverToken watching;

  void SetUp() override {
    EditToolTest::SetUp();
    studio = std::make_unique<AudioGenFixtures::Studio>();
    watching = NotificationHub::shared().addObserver(
        "qor.musicAudition", [this](const QVariant& v) { auditions.append(v.toString()); });
    forgetGroups();
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(watching);
    forgetGroups();
    studio.reset();
    EditToolTest::TearDown();
  }
  void forgetGroups() { stores.music().groups.clear(); }

  // The sound studio's requests of one action ("music", "sfx").
  QList<QJsonObject> bodies(const QString& action) const {
    QList<QJsonObject> out;
    for (const StandInBackend::Request& r : studio->studio.requests())
      if (GenerationStandIn::action(r) == action) out.append(r.json());
    return out;
  }
  // The library, one interview on V1 with its sound on A1 (0...20 s).
  ProjectState interview() const { return interviewWithItsSound(); }
};

// ---- analyze_audio ----------------------------------------------------------

TEST_F(MusicSoundTools, AnalyzeAudioFindsItsFileAndWritesTheTempoOntoTheLibrary) {
  // A file in a folder of the home folder that is not in the library.
  QTemporaryDir home(QDir::homePath() + QStringLiteral("/qor-beats-XXXXXX"));
  const QString loose = home.filePath("loose.wav");
  QFile(loose).open(QIODevice::WriteOnly);
  QStringList asked;  // file names the analysis was asked for, on its thread
  soundAnswered().beatGrid = [&asked](const QUrl& url) {
    asked.append(url.fileName());
    return SoundAnalysisPort::BeatReading(SoundAnalysisPort::BeatGrid{96, 0.25, 0.625, 2.5, 42});
  };
  const MediaAsset song = asset("song.wav", 42, false);
  ProjectState s;
  s.library = {song};
  load(s);

  const QJsonObject r = run("analyze_audio", {{"mediaId", idOf(song.id)}});
  EXPECT_EQ(r.value("bpm").toDouble(), 96);
  EXPECT_EQ(r.value("beatSec").toDouble(), 0.625);
  EXPECT_EQ(r.value("barSec").toDouble(), 2.5);
  EXPECT_EQ(r.value("firstDownbeatSec").toDouble(), 0.25);
  EXPECT_EQ(r.value("durationSec").toDouble(), 42);
  EXPECT_TRUE(r.value("note").toString().startsWith("Beat n lands at firstDownbeatSec"));
  EXPECT_EQ(doc().library[0].bpm, 96);
  EXPECT_EQ(doc().library[0].firstDownbeatSec, 0.25);
  EXPECT_EQ(undoSteps(), 1);
  store.undo();
  EXPECT_FALSE(doc().library[0].bpm);  // one step took both back

  // An id that names no asset falls back to the path; the grid of a file
  // outside the library changes nothing.
  const QJsonObject byPath =
      run("analyze_audio", {{"mediaId", QUuid::createUuid().toString()},
                            {"path", QStringLiteral("~") + loose.mid(QDir::homePath().size())}});
  EXPECT_EQ(byPath.value("bpm").toDouble(), 96);
  EXPECT_EQ(asked, (QStringList{"song.wav", "loose.wav"}));
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_EQ(store.redoStack().size(), 1);  // untouched: the undone tempo is still there to redo
}

TEST_F(MusicSoundTools, AnalyzeAudioRefusesWhatItCannotOrMayNotRead) {
  const MediaAsset song = asset("song.wav", 42, false);
  ProjectState s;
  s.library = {song};
  load(s);
  const QString missing = QStringLiteral("~/qor-no-such-folder/beat.wav");
  const QString expanded = QDir::homePath() + QStringLiteral("/qor-no-such-folder/beat.wav");
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
    QString cause;
  };
  const Case cases[] = {
      {"nothing named", {}, "Provide mediaId (library asset) or path", {}},
      {"a lower-case id is no id",
       {{"mediaId", idOf(song.id).toLower()}},
       "Provide mediaId (library asset) or path",
       {}},
      {"no file there", {{"path", missing}}, "No file at " + expanded, {}},
      {"a credential folder", {{"path", "~/.ssh/id_ed25519"}}, {}, "outside_allowed_folders"},
  };
  int analyses = 0;
  soundAnswered().beatGrid = [&analyses](const QUrl&) {
    ++analyses;
    return SoundAnalysisPort::BeatReading();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = run("analyze_audio", c.input);
    if (!c.error.isEmpty()) EXPECT_EQ(r, err(c.error));
    if (!c.cause.isEmpty()) {
      EXPECT_EQ(r.value("cause").toString(), c.cause);
      EXPECT_TRUE(r.value("error").toString().startsWith("Refused: "));
    }
  }
  EXPECT_EQ(analyses, 0);

  // An analysis that fails says why, or the general sentence.
  soundAnswered().beatGrid = [](const QUrl&) {
    return SoundAnalysisPort::BeatReading(std::nullopt, "No audio track in file.");
  };
  EXPECT_EQ(run("analyze_audio", {{"mediaId", idOf(song.id)}}), err("No audio track in file."));
  soundAnswered().beatGrid = [](const QUrl&) { return SoundAnalysisPort::BeatReading(); };
  EXPECT_EQ(run("analyze_audio", {{"mediaId", idOf(song.id)}}),
            err("Couldn't read a beat grid from that audio"));
  EXPECT_EQ(undoSteps(), 0);
}

// ---- generate_music ---------------------------------------------------------

TEST_F(MusicSoundTools, ABedIsAskedLongerThanItsWindow) {
  studio->studio.answerAudio(12);
  load(ProjectState{});
  struct Case {
    double window;
    qint64 askedMs;
  };
  for (const Case& c : {Case{20, 32000}, Case{60, 81000}, Case{150, 190000}, Case{280, 300000},
                        Case{300, 300000}}) {
    SCOPED_TRACE(c.window);
    const QJsonObject r = run("generate_music", {{"prompt", QStringLiteral("bed %1").arg(c.window)},
                                                 {"lengthSeconds", c.window}});
    EXPECT_EQ(r.value("note").toString(),
              "In the library, not placed. add_media_to_timeline with atSeconds to place it, "
              "then duck_audio.");
    EXPECT_FALSE(r.contains("windowSeconds"));
    EXPECT_EQ(bodies("music").last().value("lengthMs").toInteger(), c.askedMs);
  }
  EXPECT_TRUE(stores.music().groups.isEmpty());  // not placed: no audition
  EXPECT_TRUE(auditions.isEmpty());
  EXPECT_EQ(undoSteps(), 5);  // one import each
}

TEST_F(MusicSoundTools, APlacedBedIsAnAuditionUnderTheSpeech) {
  studio->studio.answerAudio(42);
  ProjectState s = interview();
  load(s);
  const QJsonObject r =
      run("generate_music",
          {{"prompt", "warm tape piano, 84 BPM"}, {"lengthSeconds", 30}, {"atSeconds", 12}});
  ASSERT_TRUE(r.contains("audioItemId")) << r.value("placementError").toString().toStdString();
  const AudioClip* bed = placedClip(doc(), r);
  ASSERT_TRUE(bed);
  EXPECT_EQ(bed->track, 1);  // A1 holds the interview's sound
  EXPECT_EQ(bed->timelineStart, 12);
  EXPECT_EQ(bed->sourceStart, 0);
  EXPECT_EQ(bed->sourceDuration, 30);
  EXPECT_EQ(bed->volume, 0.35);
  EXPECT_EQ(bed->fadeIn, 1.5);
  EXPECT_EQ(bed->fadeOut, 2);
  EXPECT_TRUE(bed->isProvisional);
  EXPECT_EQ(r.value("timelineStart").toDouble(), 12);
  EXPECT_EQ(r.value("volume").toDouble(), 0.35);
  EXPECT_EQ(r.value("windowSeconds").toDouble(), 30);
  EXPECT_EQ(r.value("sourceSeconds").toDouble(), 42);
  EXPECT_NEAR(r.value("durationSeconds").toDouble(), 42, 0.1);
  EXPECT_EQ(r.value("cached"), QJsonValue(false));
  EXPECT_TRUE(r.value("note").toString().startsWith(kBedNoteStart));
  // The import, then the placement with the bed's settings: two steps.
  EXPECT_EQ(undoSteps(), 2);

  // The group: a 32-digit upper-case id, sent with the request, posted,
  // holding the clip and the brief as sent.
  ASSERT_EQ(auditions.size(), 1);
  const QString group = auditions[0];
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(group).hasMatch()) << group.toStdString();
  EXPECT_EQ(bodies("music").value(0).value("takeGroup").toString(), group);
  ASSERT_TRUE(stores.music().groups.contains(group));
  const MusicTakes::Group& g = stores.music().groups[group];
  EXPECT_EQ(g.clipID, bed->id);
  EXPECT_EQ(g.basePrompt, "warm tape piano, 84 BPM");
  EXPECT_EQ(g.lengthSec, 42);

  // The same ask again: served from disk, the same library item, a second
  // group on a clip of its own, and no further import.
  const QJsonObject again =
      run("generate_music",
          {{"prompt", "warm tape piano, 84 BPM"}, {"lengthSeconds", 30}, {"atSeconds", 12}});
  EXPECT_EQ(again.value("cached"), QJsonValue(true));
  EXPECT_EQ(again.value("mediaId"), r.value("mediaId"));
  ASSERT_NE(again.value("audioItemId"), r.value("audioItemId"));
  EXPECT_EQ(placedClip(doc(), again)->track, 2);
  EXPECT_EQ(auditions.size(), 2);
  EXPECT_EQ(stores.music().groups.size(), 2);
  EXPECT_EQ(studio->studio.requests().size(), 1);
  EXPECT_EQ(undoSteps(), 3);

  // One undo takes a placement and its settings away together.
  store.undo();
  store.undo();
  EXPECT_FALSE(placedClip(doc(), r));
  EXPECT_EQ(doc().library.size(), 2);
}

TEST_F(MusicSoundTools, ABedTakesTheFirstOpenLaneOrIsNotPlaced) {
  studio->studio.answerAudio(14);
  struct Case {
    const char* name;
    QSet<qint64> locked;
    bool everyLaneBusy;
    QJsonObject extra;
    int lane;  // -1: not placed
    double start;
    const char* trailEnd;  // the last progress line: what became of the bed
  };
  const Case cases[] = {
      {"A1 under the playhead", {}, false, {}, 1, 2, "Bed placed on A2 at 2.0s"},
      {"a locked A2 is skipped", {1}, false, {}, 2, 2, "Bed placed on A3 at 2.0s"},
      {"the asked lane", {}, false, {{"lane", 4}}, 4, 2, "Bed placed on A5 at 2.0s"},
      {"a negative time starts at 0",
       {},
       false,
       {{"atSeconds", -3}},
       1,
       0,
       "Bed placed on A2 at 0.0s"},
      {"every lane busy", {}, true, {}, -1, 0, "In the library, not placed"},
      {"no time asked",
       {},
       false,
       {{"atSeconds", QJsonValue()}},
       -2,
       0,
       "In the library, not placed"},
  };
  QStringList lines;
  const ObserverToken progress = NotificationHub::shared().addObserver(
      "qor.agentProgress", [&](const QVariant& v) { lines.append(v.toString()); });
  const auto removeProgress =
      qScopeGuard([&] { NotificationHub::shared().removeObserver(progress); });
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = interview();
    s.lockedAudioTracks = c.locked;
    if (c.everyLaneBusy)
      for (qint64 lane = 1; lane < 8; ++lane) s.audio.append(sound(0, 30, lane, "room.wav"));
    load(s);
    forgetGroups();
    auditions.clear();
    lines.clear();
    QJsonObject input{
        {"prompt", QStringLiteral("bed %1").arg(++made)}, {"lengthSeconds", 10}, {"atSeconds", 2}};
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
      if (it.value().isNull())
        input.remove(it.key());
      else
        input.insert(it.key(), it.value());
    const QJsonObject r = run("generate_music", input);
    EXPECT_EQ(doc().library.size(), 2);  // the bed is in the library either way
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), c.trailEnd) << lines.join(" | ").toStdString();
    EXPECT_FALSE(lines.join("|").contains("placing")) << "no line says what has not happened";
    if (c.lane == -2) {
      EXPECT_FALSE(r.contains("windowSeconds"));
      EXPECT_EQ(undoSteps(), 1);  // the import only
      continue;
    }
    EXPECT_EQ(r.value("windowSeconds").toDouble(), 10);
    EXPECT_EQ(r.value("sourceSeconds").toDouble(), 22);
    if (c.lane < 0) {
      EXPECT_TRUE(r.value("placementError").toString().startsWith("No open audio lane"))
          << r.value("placementError").toString().toStdString();
      EXPECT_FALSE(r.contains("audioItemId"));
      EXPECT_FALSE(r.contains("lane"));
      EXPECT_FALSE(r.contains("timelineStart"));
      EXPECT_FALSE(r.value("note").toString().startsWith(kBedNoteStart));
      EXPECT_TRUE(r.value("note").toString().contains("NOT placed"));
      EXPECT_EQ(doc().audio.size(), 8);  // nothing placed
      EXPECT_EQ(undoSteps(), 1);         // the import only
      EXPECT_TRUE(stores.music().groups.isEmpty());
      EXPECT_TRUE(auditions.isEmpty());
      continue;
    }
    const AudioClip* bed = placedClip(doc(), r);
    ASSERT_TRUE(bed) << r.value("placementError").toString().toStdString();
    EXPECT_EQ(bed->track, c.lane);
    EXPECT_EQ(bed->timelineStart, c.start);
    EXPECT_EQ(r.value("timelineStart").toDouble(), c.start);  // where it really starts
    EXPECT_EQ(r.value("lane"), QJsonValue(c.lane)) << "the lane the bed landed on, 0-based";
    EXPECT_EQ(auditions.size(), 1);
  }
}

TEST_F(MusicSoundTools, BedInputsOfTheWrongKindFallBackAndBadOnesAskNothing) {
  studio->studio.answerAudio(14);
  load(interview());
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject error;
  };
  const Case refused[] = {
      {"no prompt", {{"lengthSeconds", 30}}, err("prompt required")},
      {"an empty prompt", {{"prompt", ""}, {"lengthSeconds", 30}}, err("prompt required")},
      {"no length", {{"prompt", "x"}}, err("lengthSeconds required (10-300; size it to the edit)")},
      {"a length of 0",
       {{"prompt", "x"}, {"lengthSeconds", 0}},
       err("lengthSeconds required (10-300; size it to the edit)")},
      {"a negative length",
       {{"prompt", "x"}, {"lengthSeconds", -5}},
       err("lengthSeconds required (10-300; size it to the edit)")},
      {"a null length",
       {{"prompt", "x"}, {"lengthSeconds", QJsonValue::Null}},
       err("lengthSeconds required (10-300; size it to the edit)")},
      // A required number given as text is refused by the dispatch first.
      {"a length as text",
       {{"prompt", "x"}, {"lengthSeconds", "x"}},
       err("lengthSeconds must be a number")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("generate_music", c.input), c.error);
  }
  EXPECT_TRUE(studio->studio.requests().isEmpty());
  EXPECT_EQ(undoSteps(), 0);

  struct Level {
    const char* name;
    QJsonObject input;
    double volume, fadeIn, fadeOut;
  };
  const Level levels[] = {
      {"held to range", {{"volume", 1.4}, {"fadeInSeconds", 25}, {"fadeOutSeconds", -1}}, 1, 10, 0},
      {"below range", {{"volume", -0.2}}, 0, 1.5, 2},
      {"text is the default", {{"volume", "loud"}, {"fadeOutSeconds", "long"}}, 0.35, 1.5, 2},
      {"a boolean is 1", {{"volume", true}}, 1, 1.5, 2},
  };
  int made = 0;
  for (const Level& c : levels) {
    SCOPED_TRACE(c.name);
    QJsonObject input = c.input;
    input.insert("prompt", QStringLiteral("levels %1").arg(++made));
    input.insert("lengthSeconds", 10);
    input.insert("atSeconds", 25);
    const QJsonObject r = run("generate_music", input);
    const AudioClip* bed = placedClip(doc(), r);
    ASSERT_TRUE(bed);
    EXPECT_EQ(bed->volume, c.volume);
    EXPECT_EQ(bed->fadeIn, c.fadeIn);
    EXPECT_EQ(bed->fadeOut, c.fadeOut);
    EXPECT_EQ(r.value("volume").toDouble(), c.volume);
  }
  // Sections: an entry without a style is dropped, a length defaults to 15.
  run("generate_music",
      {{"prompt", "shaped"},
       {"lengthSeconds", 40},
       {"sections", QJsonArray{QJsonObject{{"name", "intro"}, {"style", "soft piano"}},
                               QJsonObject{{"name", "gap"}},
                               QJsonObject{{"style", "drums"}, {"lengthSeconds", 25}}}}});
  const QJsonObject plan = bodies("music").last().value("compositionPlan").toObject();
  const QJsonArray planned = plan.value("sections").toArray();
  ASSERT_EQ(planned.size(), 2) << QJsonDocument(plan).toJson().toStdString();
  EXPECT_EQ(planned[0]["section_name"].toString(), "intro");
  EXPECT_EQ(planned[0]["duration_ms"].toInteger(), 15000);
  EXPECT_EQ(planned[1]["positive_local_styles"][0].toString(), "drums");
}

TEST_F(MusicSoundTools, TheBriefGainsTheBrandAndTheLooksSound) {
  struct Case {
    const char* name;
    QString prompt;
    std::optional<QString> brandStyle;
    std::optional<::MusicSoundTools::LookMusic> look;
    bool namesLook;  // the project names an active look
    QString sent;
  };
  using Look = ::MusicSoundTools::LookMusic;
  const Case cases[] = {
      {"nothing to add", "calm piano", {}, {}, false, "calm piano"},
      {"the brand's style", "calm piano", "lo-fi", {}, false, "calm piano. Brand sound: lo-fi"},
      {"the brand already named, in another case",
       "chill LO-FI beat",
       "lo-fi",
       {},
       false,
       "chill LO-FI beat"},
      {"the look's brief and tempo",
       "calm piano",
       {},
       Look{"tape hiss", 89.5},
       true,
       "calm piano. Reference sound: tape hiss. Around 90 bpm."},
      {"a brief already there",
       "calm piano with TAPE HISS",
       {},
       Look{"tape hiss", {}},
       true,
       "calm piano with TAPE HISS"},
      {"a prompt that names its tempo",
       "calm piano, 84 BPM",
       {},
       Look{{}, 90},
       true,
       "calm piano, 84 BPM"},
      {"a tempo in the brief counts",
       "calm piano",
       {},
       Look{"a 70 bpm shuffle", 90},
       true,
       "calm piano. Reference sound: a 70 bpm shuffle"},
      {"40 bpm is no tempo", "calm piano", {}, Look{{}, 40}, true, "calm piano"},
      {"an empty brief", "calm piano", {}, Look{"", 41}, true, "calm piano. Around 41 bpm."},
      {"no look named: the hook is not asked",
       "calm piano",
       {},
       Look{"tape hiss", 90},
       false,
       "calm piano"},
      {"brand, then look", "calm piano", "lo-fi", Look{"tape hiss", 100}, true,
       "calm piano. Brand sound: lo-fi. Reference sound: tape hiss. Around 100 bpm."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    if (c.brandStyle) {
      s.brand = BrandKit{};
      s.brand->musicStyle = c.brandStyle;
    }
    if (c.namesLook) s.styleProfileID = QStringLiteral("look-1");
    const auto lookMusic = [look = c.look](const ProjectState& state) {
      EXPECT_EQ(state.styleProfileID, QStringLiteral("look-1"));
      return look;
    };
    EXPECT_EQ(::MusicSoundTools::extendedPrompt(c.prompt, s, lookMusic), c.sent);
  }
  // As sent, and as the group's base prompt.
  studio->studio.answerAudio(14);
  ProjectState s = interview();
  s.brand = BrandKit{};
  s.brand->musicStyle = QStringLiteral("lo-fi");
  load(s);
  const QJsonObject r =
      run("generate_music", {{"prompt", "calm piano"}, {"lengthSeconds", 10}, {"atSeconds", 1}});
  EXPECT_EQ(bodies("music").last().value("prompt").toString(), "calm piano. Brand sound: lo-fi");
  ASSERT_EQ(auditions.size(), 1);
  EXPECT_EQ(stores.music().groups[auditions[0]].basePrompt, "calm piano. Brand sound: lo-fi");
  EXPECT_TRUE(r.contains("audioItemId"));
}

TEST_F(MusicSoundTools, TheActiveSavedLookLendsItsSoundAndTempo) {
  QTemporaryDir dir;
  StyleProfileStore looks(dir.filePath(QStringLiteral("style-profiles")));
  // What generate_music reads the active look from.
  const auto seams = std::make_shared<ReferenceSeams>();
  seams->looks = &looks;
  tools().referenceTools = seams;
  StyleProfile look;
  look.name = QStringLiteral("Night drive");
  look.music.brief = QStringLiteral("warm analog synths");
  look.music.bpm = 117.6;
  ASSERT_TRUE(looks.save(look));
  StyleProfile quiet;  // saved with no music style
  quiet.name = QStringLiteral("Quiet");
  ASSERT_TRUE(looks.save(quiet));

  const QString extended =
      QStringLiteral("calm piano. Reference sound: warm analog synths. Around 118 bpm.");
  struct Case {
    const char* name;
    std::optional<QString> active;
    QString sent;
  };
  for (const Case& c :
       {Case{"the saved look", look.id, extended},
        Case{"a look without music", quiet.id, QStringLiteral("calm piano")},
        Case{"an id no look has", QStringLiteral("gone"), QStringLiteral("calm piano")},
        Case{"no active look", std::nullopt, QStringLiteral("calm piano")}}) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.styleProfileID = c.active;
    EXPECT_EQ(::MusicSoundTools::extendedPrompt(QStringLiteral("calm piano"), s,
                                                [&looks](const ProjectState& state) {
                                                  return ::MusicSoundTools::savedLookMusic(state,
                                                                                           looks);
                                                }),
              c.sent);
  }

  // Through the tool: as sent, and as the group's base prompt.
  studio->studio.answerAudio(14);
  ProjectState s = interview();
  s.styleProfileID = look.id;
  load(s);
  const QJsonObject r =
      run("generate_music", {{"prompt", "calm piano"}, {"lengthSeconds", 10}, {"atSeconds", 1}});
  EXPECT_EQ(bodies("music").last().value("prompt").toString(), extended);
  ASSERT_EQ(auditions.size(), 1);
  EXPECT_EQ(stores.music().groups[auditions[0]].basePrompt, extended);
  EXPECT_TRUE(r.contains("audioItemId"));
}

TEST_F(MusicSoundTools, GenerationFailuresAnswerTheirCause) {
  load(interview());
  studio->studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::plain500));
  const QJsonObject failed = run("generate_music", {{"prompt", "x"}, {"lengthSeconds", 10}});
  EXPECT_EQ(failed.value("cause").toString(), "generation_failed");
  EXPECT_EQ(failed.value("retryable"), QJsonValue(true));
  studio->studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::jsonError200));
  const QJsonObject effect = run("generate_sfx", {{"text", "a door slam"}, {"atSeconds", 1}});
  EXPECT_EQ(effect.value("error").toString(), GenerationStandIn::faultText());
  EXPECT_EQ(effect.value("cause").toString(), "generation_failed");

  // A reply typed as sound whose samples do not decode: refused by the
  // client before anything is kept, so a second call asks again, and no
  // take is left to report as unreadable.
  StandInBackend::Reply garbled;
  garbled.headers = {{"Content-Type", "audio/mpeg"}};
  garbled.parts = {StandInBackend::Part{QByteArray(4000, '\0'), 0}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    studio->studio.enqueue(garbled);
    const QJsonObject unreadable =
        run("generate_music", {{"prompt", "garbled"}, {"lengthSeconds", 10}, {"atSeconds", 1}});
    EXPECT_EQ(unreadable.value("error").toString(),
              "Audio generation returned something that is not audio");
    EXPECT_EQ(unreadable.value("cause").toString(), "generation_failed");
  }
  EXPECT_EQ(bodies("music").size(), 3);
  EXPECT_TRUE(bodies("report_failed").isEmpty());
  EXPECT_TRUE(stores.music().groups.isEmpty());

  HostedRoutes::install({});  // signed out: no route
  const QJsonObject signedOut = run("generate_sfx", {{"text", "a door slam"}});
  EXPECT_EQ(signedOut.value("cause").toString(), "not_configured");
  EXPECT_EQ(signedOut.value("retryable"), QJsonValue(false));
  EXPECT_TRUE(signedOut.contains("note"));
  EXPECT_EQ(doc().library.size(), 1);
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(MusicSoundTools, AStoppedGenerationWritesNothing) {
  load(interview());
  studio->studio.enqueue(GenerationStandIn::held());
  const ProjectState before = doc();
  auto cancel = std::make_shared<CancelSignal>();
  std::optional<QJsonObject> result;
  QCoro::Task<ToolResult> running = [&] {
    const ToolCallCancel::Scope scope(cancel);
    return ToolDispatch::run(ToolContext{.store = &store, .takes = &stores}, "generate_music",
                             {{"prompt", "held"}, {"lengthSeconds", 10}, {"atSeconds", 1}});
  }();
  QCoro::Task<> calling = resultInto(std::move(running), &result);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !studio->studio.requests().isEmpty(); }));
  cancel->cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, EditTools::stoppedError());
  EXPECT_EQ(doc(), before);
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(stores.music().groups.isEmpty());
}

// ---- generate_sfx -----------------------------------------------------------

TEST_F(MusicSoundTools, AnEffectIsPlacedWholeAtItsLevel) {
  studio->studio.answerAudio(3);
  load(interview());

  const QJsonObject library = run("generate_sfx", {{"text", "a door slam in a stairwell"}});
  EXPECT_EQ(library.value("note").toString(),
            "In the library, not placed. add_media_to_timeline with atSeconds to land it on its "
            "moment.");
  EXPECT_EQ(library.value("cached"), QJsonValue(false));
  EXPECT_EQ(doc().audio.size(), 1);
  EXPECT_EQ(undoSteps(), 1);  // the import
  const QJsonObject sent = bodies("sfx").value(0);
  EXPECT_EQ(sent.value("promptInfluence").toDouble(), 0.65);
  EXPECT_EQ(sent.value("loop"), QJsonValue(false));
  EXPECT_FALSE(sent.contains("durationSec"));

  struct Case {
    const char* name;
    QJsonObject input;
    double volume;
    int lane;
  };
  const Case cases[] = {
      {"the default level", {}, 0.9, 1},         {"held to 1", {{"volume", 3}}, 1, 1},
      {"held to 0", {{"volume", -1}}, 0, 1},     {"text is the default", {{"volume", "x"}}, 0.9, 1},
      {"the asked lane", {{"lane", 2}}, 0.9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(interview());
    QJsonObject input = c.input;
    input.insert("text", "a door slam in a stairwell");  // the same ask: served from disk
    input.insert("atSeconds", 5);
    const QJsonObject r = run("generate_sfx", input);
    const AudioClip* hit = placedClip(doc(), r);
    ASSERT_TRUE(hit) << r.value("placementError").toString().toStdString();
    EXPECT_EQ(r.value("cached"), QJsonValue(true));
    EXPECT_EQ(hit->volume, c.volume);
    EXPECT_EQ(r.value("volume").toDouble(), c.volume);
    EXPECT_EQ(hit->track, c.lane);
    EXPECT_EQ(hit->timelineStart, 5);
    EXPECT_EQ(r.value("timelineStart").toDouble(), 5);
    EXPECT_FALSE(hit->isProvisional);
    EXPECT_EQ(hit->sourceStart, 0);
    EXPECT_NEAR(hit->sourceDuration, r.value("durationSeconds").toDouble(), 1e-9);
    EXPECT_EQ(hit->fadeIn, 0);
    EXPECT_FALSE(r.contains("note"));
    EXPECT_EQ(undoSteps(), 2);  // the import, then the placement at its level
  }
  EXPECT_TRUE(auditions.isEmpty());
  EXPECT_TRUE(stores.music().groups.isEmpty());

  // Every lane busy: the effect stays in the library only.
  ProjectState full = interview();
  for (qint64 lane = 1; lane < 8; ++lane) full.audio.append(sound(0, 30, lane, "room.wav"));
  load(full);
  const QJsonObject r =
      run("generate_sfx", {{"text", "a door slam in a stairwell"}, {"atSeconds", 5}});
  EXPECT_TRUE(r.value("placementError").toString().startsWith("No open audio lane"));
  EXPECT_FALSE(r.contains("audioItemId"));
  EXPECT_FALSE(r.contains("note"));
  EXPECT_EQ(doc().audio.size(), 8);
  EXPECT_EQ(undoSteps(), 1);

  EXPECT_EQ(run("generate_sfx", {{"text", ""}}),
            err("text required — describe the sound concretely"));
}

TEST(MusicSoundToolLimits, BothGeneratorsOutlastTheStudiosOwnTimeOut) {
  EXPECT_EQ(ToolCallRules::sequentialSeconds("generate_music"), 360);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("generate_sfx"), 360);
}

}  // namespace
