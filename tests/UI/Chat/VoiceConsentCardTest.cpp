// The voice consent card in the chat column over a private gate: where it
// sits (above the sign-in card, the queue and the composer, in either
// state), what it says, and its two buttons answering the waiting request
// with real clicks. The screenshots of the column with the card up and after
// the yes are saved as <build>/tests/screenshots/voice-consent-card.png and
// voice-consent-after-yes.png (scripts/screenshot-voice-consent.sh).

#include "ChatFixture.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Takes/VoiceConsent.h"
#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/ChatButtons.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatSignInCard.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Chat/VoiceConsentCard.h"

#include <QGraphicsEffect>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTextDocumentFragment>

namespace {

using AudioGenFixtures::Running;

struct ConsentColumn : ChatFixture {
  std::unique_ptr<VoiceConsent> gate;
  std::unique_ptr<SuggestionEngine> ideas;
  std::unique_ptr<ChatColumn> column;
  QStringList whispers;

  void SetUp() override {
    ChatFixture::SetUp();
    gate = std::make_unique<VoiceConsent>(hub, defaults);
    hub.addObserver("qor.agentWhisper", [this](const QVariant& p) { whispers << p.toString(); });
    ideas = std::make_unique<SuggestionEngine>(store, hub);
    ChatColumn::Services services{*session, *ui, store, hub, *ideas, stores, [] { return true; },
                                  nullptr};
    services.consent = gate.get();
    column = std::make_unique<ChatColumn>(services);
    column->resize(340, 880);
    column->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(column.get()));
  }
  void TearDown() override {
    column.reset();
    ideas.reset();
    gate.reset();
    ChatFixture::TearDown();
  }
  VoiceConsentCard& card() const { return *column->consentCard(); }
  bool shown(QWidget* w) const { return w->isVisibleTo(column.get()); }
  // The card fully in (its animation over) or fully gone.
  bool settled(bool in) const {
    return TestSupport::waitUntil([&] {
      // The fade is switched off once the card is fully in.
      const bool fading = card().graphicsEffect()->isEnabled();
      return in ? shown(&card()) && !fading && card().height() > 0 : !shown(&card());
    });
  }
  QStringList texts() const {
    QStringList out;
    for (const QLabel* l : card().findChildren<QLabel*>())
      if (l->isVisibleTo(&card())) out << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    return out;
  }
  void screenshot(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::processEvents();
    QPixmap shot = column->grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  }
};

TEST_F(ConsentColumn, TheCardAsksAboveTheOtherCardsAndItsButtonsAnswer) {
  EXPECT_FALSE(shown(&card())) << "empty while nothing waits";

  Running<bool> asked(gate->request(QStringLiteral("interview.mov")));
  ASSERT_TRUE(settled(true));
  EXPECT_EQ(texts(),
            (QStringList{"learn your voice", VoiceConsentCard::kHeadline,
                         QString::fromUtf8("The sample comes from \u201cinterview.mov\u201d."),
                         VoiceConsentCard::kLines[0], VoiceConsentCard::kLines[1],
                         VoiceConsentCard::kLines[2]}));
  // Below the opening in the empty state, above the sign-in card, the queue
  // and the composer.
  emit column->composer()->signInNeeded();
  ChatSignInCard* signIn = column->signInCard();
  ASSERT_NE(signIn, nullptr);
  QTest::qWait(50);
  EXPECT_LE(card().geometry().bottom(), signIn->geometry().top());
  EXPECT_LE(signIn->geometry().bottom(), column->composer()->geometry().top());
  screenshot(QStringLiteral("voice-consent-card.png"));
  QTest::mouseClick(signIn->closeButton(), Qt::LeftButton);

  // "Not now": false to the caller, nothing stored, the card leaves.
  QTest::mouseClick(card().notNowButton(), Qt::LeftButton);
  ASSERT_TRUE(asked.wait());
  EXPECT_EQ(asked.out.value, false);
  EXPECT_FALSE(defaults.contains(VoiceConsent::kConsentKey));
  EXPECT_TRUE(settled(false));
  EXPECT_EQ(whispers, QStringList{"kept voice cloning off"});

  // In the conversation it comes back below the transcript; "Clone my
  // voice" stores the yes and the card goes.
  session->appendEntry(AgentChatEntry::user(QStringLiteral("Fix the price I misspoke")));
  ASSERT_TRUE(column->isShowingConversation());
  whispers.clear();
  Running<bool> again(gate->request());
  ASSERT_TRUE(settled(true));
  EXPECT_FALSE(card().clipLine()->isVisibleTo(&card())) << "no clip named";
  EXPECT_LE(column->transcript()->geometry().bottom(), card().geometry().top());
  EXPECT_LE(card().geometry().bottom(), column->composer()->geometry().top());
  QTest::mouseClick(card().cloneButton(), Qt::LeftButton);
  ASSERT_TRUE(again.wait());
  EXPECT_EQ(again.out.value, true);
  EXPECT_TRUE(defaults.boolValue(VoiceConsent::kConsentKey));
  EXPECT_TRUE(settled(false));
  EXPECT_EQ(
      whispers,
      QStringList{"voice cloning allowed on this computer \u2014 revoke any time in Settings"});
  // A late click on a hidden card answers nothing.
  EXPECT_FALSE(card().cloneButton()->isEnabled());
  screenshot(QStringLiteral("voice-consent-after-yes.png"));
}

// The card is drawn on the raised fill inside its faint border, with 14 px
// of the column on either side.
TEST_F(ConsentColumn, TheCardIsDrawnOnTheRaisedFill) {
  Running<bool> asked(gate->request(QStringLiteral("interview.mov")));
  ASSERT_TRUE(settled(true));
  const QImage drawn = card().grab().toImage();
  const QColor inside = drawn.pixelColor(14 + 6, drawn.height() / 2);
  EXPECT_EQ(inside.rgb(), QorColors::raised.rgb());
  gate->resolve(false);
  ASSERT_TRUE(asked.wait());
}

}  // namespace
