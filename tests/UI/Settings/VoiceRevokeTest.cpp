// The "Teach qor your voice" pill over a real pill bar: a tap starts the
// voice learning once; and revoking voice cloning in Settings takes the
// stored consent and the learned voices away (their ids withdrawn), so the
// pill is offered again.

#include "UI/Settings/SettingsSheet.h"

#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Engine/Takes/VoiceConsent.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Common/PillFlow.h"

#include "../Home/HomeFixture.h"

#include <QTemporaryDir>

namespace {

struct VoicePill : HomeFixture {
  QTemporaryDir data;
  std::unique_ptr<VoiceRegistry> voices;
  std::unique_ptr<SuggestionEngine> engine;
  const QUrl film = QUrl::fromLocalFile("/media/talk.mov");
  int taught = 0;

  void SetUp() override {
    HomeFixture::SetUp();
    voices = std::make_unique<VoiceRegistry>(data.path());
    engine = std::make_unique<SuggestionEngine>(
        store, hub, [this](const QUrl& url) -> std::optional<SpokenTranscript> {
          if (url != film) return std::nullopt;
          SpokenTranscript t;
          for (int i = 0; i < 40; ++i)
            t.words.append({QStringLiteral("word"), i * 0.5, i * 0.5 + 0.3});
          return t;
        });
    engine->setSmartFetch([](QString, QString, QString) -> QCoro::Task<QList<AgentSuggestion>> {
      co_return QList<AgentSuggestion>{};
    });
    engine->setVoiceRegistry(*voices);
    engine->setTeach([this] { ++taught; });
    ProjectState s;
    VideoClip c;
    c.name = "talk";
    c.sourceURL = film;
    c.sourceDuration = 60;
    s.clips.append(c);
    store.load(s);
    engine->refresh();
  }
  void TearDown() override {
    engine.reset();
    voices.reset();
    HomeFixture::TearDown();
  }
  bool offered() const {
    for (const AgentSuggestion& s : engine->suggestions())
      if (s.id == "voice-teach") return true;
    return false;
  }
};

TEST_F(VoicePill, ATapStartsTheLearningOnce) {
  ChatActionPills bar(*session, *ui, *engine);
  bar.resize(480, 80);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  ASSERT_TRUE(bar.row());
  ActionPill* teach = nullptr;
  for (ActionPill* p : bar.row()->pills())
    if (p->suggestion().id == "voice-teach") teach = p;
  ASSERT_NE(teach, nullptr);
  EXPECT_EQ(teach->suggestion().label, "Teach qor your voice");
  QTest::qWait(20);
  QTest::mouseClick(teach, Qt::LeftButton);
  EXPECT_EQ(taught, 1);
  EXPECT_FALSE(offered());
  EXPECT_FALSE(session->isRunning()) << "the pill sends no prompt";
  engine->refresh();
  EXPECT_FALSE(offered());
}

TEST_F(VoicePill, RevokeInSettingsBringsThePillBack) {
  GlobalVoice mine;
  mine.name = QStringLiteral("Your voice");
  mine.voiceId = QStringLiteral("cloned-1");
  ASSERT_TRUE(voices->registerVoice(mine));
  EXPECT_FALSE(offered());
  defaults.setBool(VoiceConsent::kConsentKey, true);

  KeyBindingsStore keys(defaults);
  SettingsSheet::Services s{store, *ui, keys, defaults, &account->account()};
  s.confirmRevoke = [](QWidget*) { return true; };
  s.removeLearnedVoices = [this] { voices->removeAll(); };  // as the application wires it
  s.openURL = [](const QUrl&) {};
  SettingsSheet sheet(s);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  QTest::mouseClick(sheet.revokeButton(), Qt::LeftButton);

  EXPECT_FALSE(defaults.boolValue(VoiceConsent::kConsentKey, true));
  EXPECT_TRUE(voices->isEmpty());
  // Projects that still hold the voice may no longer speak with it.
  EXPECT_TRUE(voices->isWithdrawn("cloned-1"));
  EXPECT_TRUE(offered());
}

}  // namespace
