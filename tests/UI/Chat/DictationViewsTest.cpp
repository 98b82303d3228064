// The dictation views: the wave trail's bars, the takeover's trail and
// words, and the microphone button's look under the pointer. The last two
// tests save pictures of the composer's button and of the takeover with a
// trail and words (<build>/tests/screenshots/dictation-*.png; under Xvfb,
// scripts/screenshot-dictation.sh).

#include "ChatFixture.h"
#include "DictationFixture.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Chat/DictationTakeover.h"
#include "UI/Chat/MicButton.h"
#include "UI/Chat/WaveTrail.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

namespace {

using namespace Dictation;

TEST(WaveTrail, BarsGrowWithTheLevelAndFadeTowardsTheOldest) {
  struct Case {
    const char* name;
    double level;
    double width;
    double barWidth;
    double height;  // of a 34 px trail
  };
  const Case cases[] = {
      {"silence shows a tenth", 0, 460, 5, 3.4},
      {"full level is full height", 1, 460, 5, 34},
      {"above 1 is capped", 3, 460, 5, 34},
      {"half level", 0.5, 460, 5, (0.45 + 0.1) * 34},
      {"a narrow trail keeps 2 px bars", 0, 92, 2, 3.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<double> trail(46, c.level);
    const QList<WaveTrail::Bar> bars = WaveTrail::bars(trail, 46, {c.width, 34});
    ASSERT_EQ(bars.size(), 46);
    const double slot = c.width / 46;
    for (int i = 0; i < 46; ++i) {
      EXPECT_DOUBLE_EQ(bars[i].rect.width(), c.barWidth);
      EXPECT_NEAR(bars[i].rect.height(), c.height, 1e-9);
      EXPECT_NEAR(bars[i].rect.left(), i * slot, 1e-9) << "spaced by the slot minus the bar";
      EXPECT_NEAR(bars[i].rect.center().y(), 17, 1e-9);
    }
    EXPECT_DOUBLE_EQ(bars.first().opacity, 0.25);
    EXPECT_DOUBLE_EQ(bars.last().opacity, 1.0);
    EXPECT_NEAR(bars[23].opacity, 23.0 / 45 * 0.75 + 0.25, 1e-12);
  }
  // Never under 3 px, even in a short trail.
  EXPECT_DOUBLE_EQ(WaveTrail::bars({0.0}, 46, {460, 10}).first().rect.height(), 3);
}

struct DictationViews : ChatFixture {
  QTemporaryDir chunks;
  DictationController dictation;
  void SetUp() override {
    ChatFixture::SetUp();
    useSynthetic(dictation, chunks.path());
  }
  void TearDown() override {
    if (dictation.isListening()) stopAndFinish(dictation);
    ChatFixture::TearDown();
  }
};

TEST_F(DictationViews, TheTakeoverKeepsFortySixLevelsAndTicksTwentyFourTimesASecond) {
  DictationTakeover takeover(&dictation);
  takeover.resize(360, 80);
  EXPECT_EQ(takeover.ticker().interval(), 1000 / 24);
  takeover.push(0.5);
  ASSERT_EQ(takeover.trail().size(), 46);
  EXPECT_EQ(takeover.trail().last(), 0.5);
  EXPECT_EQ(takeover.trail().first(), 0);
  for (int i = 0; i < 50; ++i) takeover.push(i);
  ASSERT_EQ(takeover.trail().size(), 46);
  EXPECT_EQ(takeover.trail().first(), 4);
  EXPECT_EQ(takeover.trail().last(), 49);

  takeover.show();  // every appearance starts flat, and the ticker runs
  EXPECT_EQ(takeover.trail(), QList<double>(46, 0.0));
  EXPECT_TRUE(takeover.ticker().isActive());
  ASSERT_TRUE(startListening(dictation));
  speak(dictation, kBufferSeconds, 0.2f);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return takeover.trail().last() > 0; }));
  takeover.hide();
  EXPECT_FALSE(takeover.ticker().isActive());
}

TEST_F(DictationViews, TheWordsShowOnlyWhenHeardAndKeepTheirLastThreeLines) {
  DictationTakeover takeover(&dictation);
  takeover.resize(300, 120);
  takeover.show();
  EXPECT_FALSE(takeover.heardLabel()->isVisible()) << "nothing heard: only the trail";
  takeover.setHeard(QStringLiteral("Make the title bigger"));
  EXPECT_TRUE(takeover.heardLabel()->isVisible());
  EXPECT_EQ(takeover.heardLabel()->text(), "Make the title bigger");

  QString longText;
  for (int i = 1; i <= 60; ++i) longText += QStringLiteral("word%1 ").arg(i);
  longText = longText.trimmed();
  takeover.setHeard(longText);
  const QString shown = takeover.heardLabel()->text();
  EXPECT_TRUE(shown.startsWith("…"));
  EXPECT_TRUE(shown.endsWith("word60")) << "the newest words stay";
  EXPECT_FALSE(shown.contains("word1 "));
  const QFontMetrics fm(takeover.heardLabel()->font());
  const QRect box = fm.boundingRect(QRect(0, 0, takeover.width(), 10000), Qt::TextWordWrap, shown);
  EXPECT_LE(box.height(), fm.lineSpacing() * 3 + 2);
}

TEST_F(DictationViews, HoveringTheIdleButtonLightsItsDisc) {
  QWidget dark;  // the composer's dark bar behind the button
  dark.setAutoFillBackground(true);
  QPalette palette = dark.palette();
  palette.setColor(QPalette::Window, QColor(27, 27, 26));
  dark.setPalette(palette);
  dark.resize(25, 25);
  MicButton button(&dictation, &dark);
  dark.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dark));
  const auto discAt = [&] { return dark.grab().toImage().pixelColor(3, 12); };
  QEvent leave(QEvent::Leave);  // wherever the pointer was left
  QApplication::sendEvent(&button, &leave);
  ASSERT_FALSE(button.isHovered());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return button.hoverLook() == 0; }));
  const QColor idle = discAt();
  QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(12, 12));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovered());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return button.hoverLook() == 1; })) << "eased in";
  EXPECT_GT(discAt().lightness(), idle.lightness() + 5) << "white at 0.07 over the bar";
  EXPECT_EQ(button.symbol(), "mic");
  EXPECT_EQ(button.toolTip(), "Dictate");
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.isHovered());

  ASSERT_TRUE(startListening(dictation));
  EXPECT_EQ(button.symbol(), "waveform");
  EXPECT_EQ(button.toolTip(), "Stop dictation");
  // Here views change at once, as with reduce motion: the symbol holds still
  // (its breathing is timed in ChatMotionTest).
  EXPECT_EQ(button.pulseOpacity(), 1);
  QColor listening = dark.grab().toImage().pixelColor(3, 12);
  EXPECT_GT(listening.green(), listening.blue()) << "an accent-tinted disc";
}

// Pictures. Under Xvfb they are grabs of the X screen; on the offscreen
// platform, of what Qt drew.
QString shotsFolder() {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder;
}

QPixmap shoot(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

struct DictationScreenshot : ChatFixture {
  QTemporaryDir chunks;
  Routes routes;
  QWidget window;
  ChatComposer* composer = nullptr;
  void SetUp() override {
    ChatFixture::SetUp();
    window.setAutoFillBackground(true);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QorColors::bg);
    window.setPalette(dark);
    window.resize(400, 190);
    window.move(0, 0);
    composer = new ChatComposer(composerServices(), nullptr, &window);
    composer->setGeometry(0, 10, 400, 170);
    useSynthetic(composer->dictation(), chunks.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    if (composer->dictation().isListening()) stopAndFinish(composer->dictation());
    // The composer reads the session to its end: it goes before the session.
    delete composer;
    ChatFixture::TearDown();
  }
};

TEST_F(DictationScreenshot, ComposerWithTheMicButton) {
  QTest::mouseMove(composer->micButton());
  QTest::qWait(300);
  const QPixmap shot = shoot(&window);
  ASSERT_TRUE(shot.save(shotsFolder() + "/dictation-composer.png"));
}

TEST_F(DictationScreenshot, TakeoverWithATrailAndWords) {
  composer->setDraft(QStringLiteral("Tighten the cut after the interview"));
  QTest::mouseClick(composer->micButton(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return composer->dictation().isListening(); }));
  routes.backend.enqueue(kScribePath, Routes::words("and add a warm grade to the beach shots"));
  // Speech that swells and fades, one buffer per tick so the trail moves.
  for (int i = 0; i < 40; ++i) {
    const float rms = float(0.004 + 0.05 * std::pow(std::sin(i * 0.35), 2));
    speak(composer->dictation(), kBufferSeconds, rms);
    QTest::qWait(1000 / 24);
  }
  composer->setDraft(QStringLiteral(
      "Tighten the cut after the interview and add a warm grade to the beach shots"));
  QTest::qWait(100);
  const QPixmap shot = shoot(&window);
  ASSERT_TRUE(shot.save(shotsFolder() + "/dictation-takeover.png"));
}

}  // namespace
