// "isolate_voice_on_clip" through the dispatch, its excerpt cut by the
// excerpt writer and isolated by the stand-in sound studio: refused input,
// the group it opens and announces, the studio tier's voice, and the
// failure result.

#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"

#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace tooltest;

VoiceProfile voiceProfile(const char* name, const char* voiceId) {
  VoiceProfile p;
  p.id = QUuid::createUuid();
  p.name = QString::fromUtf8(name);
  p.voiceId = QString::fromUtf8(voiceId);
  return p;
}

struct IsolateVoice : EditToolTest {
  TestSupport::SandboxHome home;  // the sound below may be sent
  std::unique_ptr<AudioGenFixtures::Studio> studio;
  QTemporaryDir dir;
  AudioClip voice;
  VideoClip film = clip(0, 10, 0, "a.mov");
  QStringList auditions;
  ObserverToken watching;

  void SetUp() override {
    EditToolTest::SetUp();
    studio = std::make_unique<AudioGenFixtures::Studio>();
    studio->studio.answerAudio(3.0);
    const QString wav = dir.filePath("street.wav");
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=200:duration=4", "-c:a", "pcm_s16le", wav}))
        << "needs the ffmpeg program";
    AudioExcerpt::seams().folder = dir.filePath("excerpts");
    QDir().mkpath(AudioExcerpt::seams().folder);
    voice.id = QUuid::createUuid();
    voice.name = QStringLiteral("street.wav");
    voice.sourceURL = QUrl::fromLocalFile(wav);
    voice.sourceDuration = 3;
    voice.timelineStart = 2;
    ProjectState s;
    s.clips = {film};
    s.audio = {voice};
    load(s);
    stores.enhance().setStore(&store);
    watching = NotificationHub::shared().addObserver(
        "qor.enhanceAudition", [this](const QVariant& v) { auditions.append(v.toString()); });
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(watching);
    AudioExcerpt::seams() = {};
    studio.reset();
    EditToolTest::TearDown();
  }
  QStringList actions() const {
    QStringList out;
    for (const auto& r : studio->studio.requests()) out << GenerationStandIn::action(r);
    return out;
  }
  QString restudioVoice() const {
    for (const auto& r : studio->studio.requests())
      if (GenerationStandIn::action(r) == "restudio")
        return QString::fromUtf8(GenerationStandIn::formParts(r).value("voiceId"));
    return {};
  }
};

TEST_F(IsolateVoice, RefusedInputChangesNothing) {
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const QList<Case> cases{
      {"missing", {}, ::VoiceCloneTools::kClipIdRequired},
      {"not a uuid", {{"clipId", "clip-7"}}, ::VoiceCloneTools::kClipIdRequired},
      {"not a string", {{"clipId", 7}}, ::VoiceCloneTools::kClipIdRequired},
      {"a video clip", {{"clipId", idOf(film.id)}}, ::VoiceCloneTools::kVideoClip},
      {"no such item", {{"clipId", idOf(QUuid::createUuid())}}, EnhanceTakes::kNoAudioItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = run("isolate_voice_on_clip", c.input);
    EXPECT_EQ(r.value("error").toString(), c.error);
  }
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(actions().isEmpty());
}

TEST_F(IsolateVoice, IsolatesOnceAndBringsTheCardBack) {
  // A lower-case id is accepted and echoed as given.
  const QString lower = idOf(voice.id).toLower();
  const QJsonObject r = run("isolate_voice_on_clip", {{"clipId", lower}, {"studio", "true"}});
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  EXPECT_EQ(r.value("clipId").toString(), lower);
  EXPECT_FALSE(r.contains("studio"));  // the string "true" asks for nothing
  EXPECT_TRUE(r.value("note").toString().startsWith("Voice isolated at full strength"));
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(doc().audio.at(0).sourceStart, 0);
  EXPECT_EQ(doc().audio.at(0).timelineStart, 2);
  ASSERT_EQ(auditions.size(), 1);

  const QJsonObject again = run("isolate_voice_on_clip", {{"clipId", idOf(voice.id)}});
  EXPECT_TRUE(again.value("ok").toBool());
  EXPECT_EQ(actions(), QStringList{"isolate"});
  EXPECT_EQ(auditions, QStringList({auditions[0], auditions[0]}));
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(IsolateVoice, TheStudioTierUsesTheLastProfileOrSaysThereIsNone) {
  const QJsonObject none =
      run("isolate_voice_on_clip", {{"clipId", idOf(voice.id)}, {"studio", true}});
  EXPECT_TRUE(none.value("ok").toBool());
  EXPECT_EQ(none.value("studio"), QJsonValue(false));
  EXPECT_TRUE(none.value("note").toString().contains("clone_voice_from_clip"));
  EXPECT_EQ(undoSteps(), 1);  // isolated all the same

  store.mutate([](ProjectState& s) {
    s.voiceProfiles = {voiceProfile("Old", "voice-old"), voiceProfile("Mine", "voice-mine")};
  });
  const QJsonObject studioed =
      run("isolate_voice_on_clip", {{"clipId", idOf(voice.id)}, {"studio", true}});
  EXPECT_EQ(studioed.value("studio"), QJsonValue(true));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return actions().contains("restudio"); }));
  EXPECT_EQ(restudioVoice(), QStringLiteral("voice-mine"));
  const QString id = stores.enhance().groupID(voice.id)->toString(QUuid::WithoutBraces);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return stores.enhance().groups.value(id).studioPath.has_value(); }));
  EXPECT_EQ(doc().audio.at(0).sourceURL.toLocalFile(),
            *stores.enhance().groups.value(id).studioPath);
}

// The project's cloned voice after its consent was withdrawn: isolated all
// the same, no studio re-voicing, and the note says why.
TEST_F(IsolateVoice, AWithdrawnVoiceGetsNoStudioTier) {
  EnhanceTakes::Services& services = stores.enhance().services();
  const auto before = services.withdrawn;
  services.withdrawn = [](const QString& id) { return id == "voice-mine"; };
  store.mutate([](ProjectState& s) { s.voiceProfiles = {voiceProfile("Mine", "voice-mine")}; });
  const QJsonObject r =
      run("isolate_voice_on_clip", {{"clipId", idOf(voice.id)}, {"studio", true}});
  services.withdrawn = before;
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("studio"), QJsonValue(false));
  EXPECT_EQ(r.value("note").toString(),
            "Consent to voice cloning was withdrawn in Settings, so the cloned voice \"Mine\" "
            "can't speak any more. The voice is isolated; the STUDIO re-render was not made. Tell "
            "the user; clone_voice_from_clip asks their consent again.");
  EXPECT_EQ(actions(), QStringList{"isolate"});
}

TEST_F(IsolateVoice, AFailedIsolationIsTheToolsFailure) {
  studio->studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::plain500));
  const QJsonObject r = run("isolate_voice_on_clip", {{"clipId", idOf(voice.id)}});
  EXPECT_FALSE(r.value("ok").toBool());
  EXPECT_EQ(r.value("cause").toString(), QStringLiteral("generation_failed"));
  EXPECT_EQ(undoSteps(), 0);
  EXPECT_TRUE(stores.enhance().groups.isEmpty());
  EXPECT_EQ(doc().audio.at(0).sourceURL, voice.sourceURL);
}

}  // namespace
