// The voice take card and its steer pills over a real voice take store,
// project store and playback controller on the offscreen platform: the
// details line of a narration and of a fix, play from 1.5 s before a fix,
// the original/fixed switch flipping what is heard, keep, and the pills'
// ids, voices and wrap-round.

#include "Design/QorButton.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Takes/TakePicker.h"
#include "UI/Takes/TakePlayButton.h"
#include "UI/Takes/TakeScrubber.h"
#include "UI/Takes/VoiceSteerRow.h"
#include "UI/Takes/VoiceTakeCard.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

const QUuid kLine = QUuid::fromString(QStringLiteral("{2b2c3d4e-5f60-4a7b-8c9d-0e1f2a3b4c5d}"));
const QUuid kOriginal = QUuid::fromString(QStringLiteral("{3b2c3d4e-5f60-4a7b-8c9d-0e1f2a3b4c5d}"));

struct VoiceCard : ::testing::Test {
  ProjectStore store;
  VoiceTakes takes;
  PlaybackController playback;
  std::shared_ptr<double> uptime = std::make_shared<double>(1000.0);
  std::unique_ptr<VoiceTakeCard> card;
  std::unique_ptr<VoiceSteerRow> steer;

  void SetUp() override {
    takes.setStore(&store);
    PlaybackControllerTestPeer::useUptime(playback, uptime);
  }
  void TearDown() override {
    steer.reset();
    card.reset();
  }

  // A 60 s programme, the interview's sound on A1 and the group's clip on
  // A2 at `start`, `length` long. No file is readable, so the controller
  // keeps time on its manual clock.
  void document(double start, double length, QList<VoiceProfile> profiles = {}) {
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, 60));
    AudioClip original = PlaybackDocs::sound(0, 60);
    original.id = kOriginal;
    AudioClip line = PlaybackDocs::sound(start, length);
    line.id = kLine;
    line.track = 1;
    line.isProvisional = true;
    doc.audio = {original, line};
    doc.audioTrackCount = 2;
    doc.voiceProfiles = profiles;
    store.load(doc);
    playback.attach(store);
  }
  VoiceTakes::Group group(VoiceTakes::Kind kind, int count = 1) {
    VoiceTakes::Group g;
    g.id = "g1";
    g.kind = kind;
    g.script = "It costs fifty dollars.";
    g.voiceId = "standin-narrator";
    g.voiceName = "Nora";
    for (int i = 0; i < count; ++i)
      g.items.append({i, "/nonexistent/take.mp3", g.script, g.voiceId, g.voiceName, 2.0});
    g.takes = count;
    g.index = count - 1;
    g.clipID = kLine;
    if (kind == VoiceTakes::Kind::patch) {
      g.originalItemID = kOriginal;
      g.patchStart = 12.4;
      g.patchEnd = 15.5;
    }
    return g;
  }
  void open(const VoiceTakes::Group& g) { takes.put(g); }
  void show() {
    card = std::make_unique<VoiceTakeCard>("g1", takes, store, playback);
    card->resize(420, 200);
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->graphicsEffect() == nullptr; }));
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  const AudioClip& audio(const QUuid& id) {
    for (const AudioClip& a : store.state().audio)
      if (a.id == id) return a;
    throw std::runtime_error("no such clip");
  }
  QStringList pillIds() const {
    QStringList ids;
    for (const AgentSuggestion& s : steer->shownPills()) ids << s.id;
    return ids;
  }
};

TEST_F(VoiceCard, ANarrationWithOneTake) {
  document(10, 2);
  open(group(VoiceTakes::Kind::narration));
  show();
  EXPECT_EQ(card->detailsLine()->text(), "narration \u00B7 Nora");
  EXPECT_TRUE(card->abToggle()->isHidden());
  EXPECT_TRUE(card->picker()->isHidden());
  EXPECT_TRUE(card->keepButton()->isEnabled());
  EXPECT_EQ(card->removeButton()->toolTip(), "Remove this voiceover");
  EXPECT_FALSE(card->scrubber()->isHidden());
  EXPECT_TRUE(card->placeholder()->isHidden());
  // The keep button leads the row: no room is kept for the hidden parts.
  EXPECT_LE(card->keepButton()->x(), 1);

  click(card->removeButton());
  EXPECT_FALSE(takes.groups.contains("g1"));
  EXPECT_EQ(store.state().audio.size(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->cardHeight(420) == 0; }));
}

TEST_F(VoiceCard, APatchNamesItsSpanAndTakes) {
  document(12.4, 3.1);
  VoiceTakes::Group g = group(VoiceTakes::Kind::patch, 3);
  g.index = 1;
  open(g);
  show();
  EXPECT_EQ(card->detailsLine()->text(), "fixing 0:12\u20130:16 \u00B7 Nora \u00B7 take 2 of 3");
  EXPECT_FALSE(card->abToggle()->isHidden());
  EXPECT_TRUE(card->fixedSegment()->isActive());
  EXPECT_FALSE(card->originalSegment()->isActive());
  EXPECT_FALSE(card->picker()->isHidden());
  EXPECT_EQ(card->picker()->numbers().size(), 3);
  EXPECT_EQ(card->removeButton()->toolTip(), "Remove the fix, restore the original");

  g.error = "The sound studio is busy";
  open(g);
  EXPECT_TRUE(card->detailsLine()->text().endsWith("\u00B7 The sound studio is busy"));
  EXPECT_EQ(VoiceTakeCard::stamp(72.4), "1:12");
  EXPECT_EQ(VoiceTakeCard::stamp(599.5), "10:00");
}

TEST_F(VoiceCard, PlayHearsAFixFromOneAndAHalfSecondsBefore) {
  const struct {
    const char* name;
    double clipStart;
    double playhead;
    double startsAt;
  } cases[] = {
      {"before the lead-in: from it", 10.0, 3, 8.5},
      {"inside the window: where it is", 10.0, 9, 9},
      {"0.03 s before the end: from the lead-in", 10.0, 11.97, 8.5},
      {"a fix at 1 s starts at 0", 1.0, 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document(c.clipStart, 2);
    open(group(VoiceTakes::Kind::patch));
    show();
    playback.seek(c.playhead);
    click(card->playButton());
    ASSERT_TRUE(playback.isPlaying());
    EXPECT_DOUBLE_EQ(playback.currentTime(), c.startsAt);
    EXPECT_TRUE(card->playButton()->isPlaying());
    click(card->playButton());
    EXPECT_FALSE(playback.isPlaying());
  }
  // Playing elsewhere: a tap moves the playhead here and keeps playing.
  playback.seek(40);
  playback.togglePlayback();
  ASSERT_TRUE(playback.isPlaying());
  click(card->playButton());
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_DOUBLE_EQ(playback.currentTime(), 0);
  playback.pause();
  const VoiceTakes::Group narration = group(VoiceTakes::Kind::narration);
  EXPECT_DOUBLE_EQ(VoiceTakeCard::playStart(&narration, audio(kLine)), 1.0);
}

TEST_F(VoiceCard, TheSwitchFlipsTheAudibleClipAndBack) {
  document(12.4, 3.1);
  open(group(VoiceTakes::Kind::patch));
  // As the tool leaves it: the original silenced, the fix heard.
  const QList<GainPoint> silenced = VoiceTakes::silencingGain(12.4, 15.5, audio(kOriginal));
  store.auditionUpdate([&](ProjectState& s) { s.audio[0].gain = silenced; });
  show();

  click(card->fixedSegment());  // the active side: nothing
  EXPECT_FALSE(takes.groups["g1"].showingOriginal);
  click(card->originalSegment());
  EXPECT_TRUE(takes.groups["g1"].showingOriginal);
  EXPECT_TRUE(audio(kLine).isMuted);
  EXPECT_EQ(audio(kOriginal).gain, std::nullopt);
  EXPECT_TRUE(card->originalSegment()->isActive());
  EXPECT_TRUE(card->scrubber()->isDimmed());
  click(card->originalSegment());  // now the active side
  EXPECT_TRUE(takes.groups["g1"].showingOriginal);
  click(card->fixedSegment());
  EXPECT_FALSE(audio(kLine).isMuted);
  EXPECT_EQ(audio(kOriginal).gain, silenced);
  EXPECT_FALSE(card->scrubber()->isDimmed());
  EXPECT_EQ(store.undoStack().size(), 0);  // auditions only

  // Keep while on the original: back on the fix, then kept.
  click(card->originalSegment());
  click(card->keepButton());
  EXPECT_TRUE(takes.groups["g1"].isKept);
  EXPECT_FALSE(audio(kLine).isMuted);
  EXPECT_FALSE(audio(kLine).isProvisional);
  EXPECT_EQ(audio(kOriginal).gain, silenced);
  EXPECT_EQ(store.undoStack().size(), 1);
  EXPECT_FALSE(card->keptRow()->isHidden());
  EXPECT_TRUE(card->changeTakeButton()->isHidden());  // one take
}

TEST_F(VoiceCard, TheSteerPills) {
  document(10, 2, {[] {
             VoiceProfile p;
             p.name = "Sam";
             p.voiceId = "clone-1";
             return p;
           }()});
  open(group(VoiceTakes::Kind::patch));
  steer = std::make_unique<VoiceSteerRow>("g1", takes, store);
  GlobalVoice same;
  same.name = "Sam's Voice";
  same.voiceId = "clone-1";
  GlobalVoice other;
  other.name = "Studio Me";
  other.voiceId = "learned-2";
  const QList<QorVoices::Stock> stock{{"standin-narrator", "Nora", "warm"},
                                      {"standin-deep", "Mara", "calm"}};
  steer->voices = [&] { return VoiceSteerRow::Voices{{same, other}, stock}; };
  steer->refresh();
  EXPECT_EQ(pillIds(), (QStringList{"voice:another:g1", "voice:switch:g1", "voice:warmer:g1",
                                    "voice:slower:g1"}));
  // The candidates: the profile once (the learned copy left out), the other
  // learned voice in lower case, the stock voices.
  const QList<VoiceSteerRow::Candidate> all =
      VoiceSteerRow::candidates(store.state().voiceProfiles, {same, other}, stock);
  EXPECT_EQ(all, (QList<VoiceSteerRow::Candidate>{{"clone-1", "your voice (Sam)"},
                                                  {"learned-2", "studio me"},
                                                  {"standin-narrator", "Nora"},
                                                  {"standin-deep", "Mara"}}));
  EXPECT_EQ(steer->shownPills()[1].label, "Try Mara");                         // the one after Nora
  EXPECT_EQ(VoiceSteerRow::offered(all, "standin-deep")->voiceId, "clone-1");  // wraps round
  EXPECT_EQ(VoiceSteerRow::offered(all, "nobody")->voiceId, "clone-1");
  for (const AgentSuggestion& s : steer->shownPills()) {
    EXPECT_TRUE(s.prompt.isEmpty());
    EXPECT_TRUE(bool(s.action));
  }

  // One stock voice and nothing else: no switch pill. (A new document
  // drops the groups: the group is opened again on it.)
  document(10, 2);
  open(group(VoiceTakes::Kind::patch));
  steer->voices = [] { return VoiceSteerRow::Voices{{}, {{"standin-narrator", "Nora", "warm"}}}; };
  steer->refresh();
  EXPECT_EQ(pillIds(), (QStringList{"voice:another:g1", "voice:warmer:g1", "voice:slower:g1"}));

  // The warmer pill asks the store for a warmer read: the group generates.
  steer->shownPills()[1].action();
  EXPECT_TRUE(takes.groups["g1"].isGenerating);
  EXPECT_EQ(takes.groups["g1"].stability, 0.35);
  EXPECT_NEAR(*takes.groups["g1"].speed, 0.98, 1e-9);

  // Kept: no pills.
  VoiceTakes::Group kept = takes.groups["g1"];
  kept.isGenerating = false;
  kept.isKept = true;
  takes.put(kept);
  EXPECT_TRUE(steer->shownPills().isEmpty());
  EXPECT_TRUE(steer->isHidden());
}

}  // namespace
