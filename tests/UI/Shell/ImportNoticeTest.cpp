#include "UI/Common/ImportNotice.h"

#include "UI/Common/GlyphButton.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/EditorView.h"

#include "ShellFixture.h"
#include "support/AnimationClock.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>

namespace {

struct ImportNoticeTest : ShellFixture {
  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
  }

  // Lets a notice's lifetime end now, as if its 8 s had passed.
  static void expire(ImportNotice& notice) {
    ASSERT_TRUE(notice.lifetime()->isActive());
    notice.lifetime()->start(0);
    TestSupport::pump(20);
  }
};

TEST_F(ImportNoticeTest, LivesEightSecondsFromItsFirstShowing) {
  RootView& root = show();
  ui->setImportNotice(QStringLiteral("3 files imported"));
  ImportNotice* notice = root.notice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), QStringLiteral("3 files imported"));
  EXPECT_EQ(notice->lifetime()->interval(), 8000);
  EXPECT_TRUE(notice->lifetime()->isActive());

  // A new text replaces the old one in place; the timer runs on.
  TestSupport::pump(120);
  const int left = notice->lifetime()->remainingTime();
  ui->setImportNotice(QStringLiteral("Warm Film applied to the selected clip"));
  EXPECT_EQ(root.notice(), notice);
  EXPECT_EQ(notice->text(), QStringLiteral("Warm Film applied to the selected clip"));
  EXPECT_LE(notice->lifetime()->remainingTime(), left);

  expire(*notice);
  EXPECT_FALSE(ui->importNotice().has_value());
  EXPECT_EQ(root.notice(), nullptr);
}

TEST_F(ImportNoticeTest, CloseButtonDismissesAtOnceAndTakesItsTimerAlong) {
  RootView& root = show();
  ui->setImportNotice(QStringLiteral("first"));
  QPointer<ImportNotice> first = root.notice();
  ASSERT_TRUE(first);
  QTest::mouseClick(first->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(ui->importNotice().has_value());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());

  // A newer notice gets its own full lifetime: the closed one's timer is
  // gone and clears nothing.
  ui->setImportNotice(QStringLiteral("second"));
  ImportNotice* second = root.notice();
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->lifetime()->remainingTime(), 7000);
  EXPECT_EQ(ui->importNotice(), QStringLiteral("second"));
}

TEST_F(ImportNoticeTest, WidthIsCappedAndTheCloseTargetStaysSquare) {
  RootView& root = show();
  ui->setHasEnteredEditor(true);
  const struct {
    const char* name;
    QString text;
    bool atCap;
  } cases[] = {
      {"short text", QStringLiteral("1 file imported"), false},
      {"long text wraps at the cap",
       QString(QStringLiteral("a very long import outcome ")).repeated(12), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setImportNotice(c.text);
    ImportNotice* notice = root.notice();
    ASSERT_NE(notice, nullptr);
    const QRect capsule = notice->capsuleRect();
    EXPECT_LE(capsule.width(), ImportNotice::kMaxWidth);
    if (c.atCap)
      EXPECT_GE(capsule.width(), ImportNotice::kMaxWidth - 1);
    else
      EXPECT_LT(capsule.width(), 300);
    EXPECT_EQ(notice->closeButton()->size(), QSize(16, 16));
    // Bottom centre of the canvas column's work area, clear of the timeline.
    const QRect placed = capsule.translated(notice->pos());
    const QWidget* area = root.editor()->canvas()->workArea();
    const QRect work(area->mapTo(&root, QPoint(0, 0)), area->size());
    EXPECT_NEAR(placed.center().x(), work.center().x(), 1);
    EXPECT_EQ(work.bottom() + 1 - (placed.bottom() + 1), RootView::kNoticeGap);
    ui->setImportNotice(std::nullopt);
  }
}

// The fade is the kit's ease-out over 0.2 s, read half way on the test's
// clock (a cubic ease-out would already show 0.875 there).
TEST_F(ImportNoticeTest, FadesInOverAFifthOfASecond) {
  RootView& root = show();
  AnimationClock clock;
  ui->setImportNotice(QStringLiteral("1 file imported"));
  ImportNotice* notice = root.notice();
  ASSERT_NE(notice, nullptr);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(notice->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  clock.advance(0);
  EXPECT_EQ(notice->shown(), 0);
  EXPECT_EQ(effect->opacity(), 0);
  clock.advance(100);
  const double halfWay = MotionCurve::easeOut().at(0.1, 0.2);
  EXPECT_NEAR(notice->shown(), halfWay, 1e-3);
  EXPECT_NEAR(effect->opacity(), halfWay, 1e-3);
  clock.advance(100);
  EXPECT_EQ(notice->shown(), 1);
  EXPECT_EQ(effect->opacity(), 1);
}

// Under reduce motion the notice is in at once.
TEST_F(ImportNoticeTest, ComesInAtOnceUnderReduceMotion) {
  RootView& root = show();
  AnimationClock clock;  // animations on, but for the user's setting
  Motion::setReduceMotion(defaults, true);
  ui->setImportNotice(QStringLiteral("2 files imported"));
  ImportNotice* notice = root.notice();
  Motion::setReduceMotion(defaults, false);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->shown(), 1);
}

}  // namespace
