// How the editor's columns, the library panel, the home button and the
// save-failure banner come and go, read from the test's clock at the start,
// half way and the end of each change; each ends where the instant change
// (the "reduce motion" setting) puts it.

#include "Design/Motion.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/LibraryReveal.h"
#include "UI/Shell/SaveFailureBanner.h"

#include "ShellFixture.h"
#include "support/AnimationClock.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScopeGuard>

#include <cerrno>
#include <cmath>
#include <functional>

namespace {

struct ShellMotion : ShellFixture {
  EditorView* editor = nullptr;
  CanvasColumn* column = nullptr;

  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
    show();
    ui->setHasEnteredEditor(true);
    editor = view->editor();
    column = editor->canvas();
    editor->chatSlot()->setContent(new QLabel(QStringLiteral("chat")));
    editor->inspectorSlot()->setContent(new QLabel(QStringLiteral("inspector")));
    QCoreApplication::processEvents();
  }
  static double opacityOf(const QWidget* w) {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    return fade ? fade->opacity() : 1.0;
  }
};

// The chat slides in from the leading edge and the inspector from the
// trailing edge, each fading with its slide, at the duration of what moved
// it: 0.22 s for the chat's collapse, 0.25 s for the preview's expansion,
// 0.18 s for the selection.
TEST_F(ShellMotion, TheColumnsFadeAndSlideFromTheirEdges) {
  const QUuid clip = addVideoClip();
  const struct {
    const char* name;
    std::function<void(ShellMotion&)> before;  // at once, before the clock runs
    std::function<void(ShellMotion&)> change;
    int ms;
    bool chat;  // the chat moves (else the inspector)
    bool in;
  } cases[] = {
      {"the chat collapses", [](ShellMotion&) {},
       [](ShellMotion& t) { t.ui->setIsChatCollapsed(true); }, 220, true, false},
      {"the chat comes back", [](ShellMotion& t) { t.ui->setIsChatCollapsed(true); },
       [](ShellMotion& t) { t.ui->setIsChatCollapsed(false); }, 220, true, true},
      {"the preview expands", [](ShellMotion&) {},
       [](ShellMotion& t) { t.ui->setIsPreviewExpanded(true); }, 250, true, false},
      {"a clip is selected", [](ShellMotion&) {},
       [clip](ShellMotion& t) { t.ui->select({clip}, clip); }, 180, false, true},
      {"the clip is deselected", [clip](ShellMotion& t) { t.ui->select({clip}, clip); },
       [](ShellMotion& t) { t.ui->deselectAll(); }, 180, false, false},
  };
  const MotionCurve curve = MotionCurve::easeInOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setIsChatCollapsed(false);
    ui->setIsPreviewExpanded(false);
    ui->deselectAll();
    c.before(*this);
    QCoreApplication::processEvents();
    AnimationClock clock;
    c.change(*this);
    ColumnSlot* moving = c.chat ? editor->chatSlot() : editor->inspectorSlot();
    const int width = moving->width();
    auto presence = [&] { return c.chat ? editor->chatPresence() : editor->inspectorPresence(); };
    // Where the column's leading edge lies at `shown` of the way in.
    auto edge = [&](double shown) {
      return c.chat ? int(std::lround(width * shown)) - width
                    : editor->width() - int(std::lround(width * shown));
    };
    const double from = c.in ? 0 : 1;
    const double half = Motion::mix(from, 1 - from, curve.at(c.ms / 2000.0, c.ms / 1000.0));
    EXPECT_DOUBLE_EQ(presence(), from);
    clock.advance(c.ms / 2);
    EXPECT_NEAR(presence(), half, 0.01);
    EXPECT_TRUE(moving->isVisible());
    EXPECT_NEAR(opacityOf(moving), presence(), 1e-9);
    EXPECT_NEAR(moving->x(), edge(presence()), 1);
    const QRect canvas = column->geometry();
    if (c.chat)
      EXPECT_EQ(canvas.left(), moving->geometry().right() + 1) << "the canvas takes the room";
    else
      EXPECT_EQ(canvas.right() + 1, moving->x());
    clock.advance(c.ms / 2);
    EXPECT_DOUBLE_EQ(presence(), 1 - from);
    EXPECT_EQ(moving->isVisible(), c.in);
    EXPECT_FALSE(moving->graphicsEffect());
    if (c.in) EXPECT_EQ(moving->x(), edge(1));
  }
}

// The library panel grows out of its button on a spring (response 0.34 s,
// damping 0.86): faded and scaled from 0.55 about the button's place, while
// the preview gives it room; closing folds it back the same way.
TEST_F(ShellMotion, TheLibraryGrowsOutOfItsButtonOnASpring) {
  auto* panel = new QLabel(QStringLiteral("library"));
  panel->setMinimumSize(200, 200);
  column->librarySlot()->setContent(panel);
  ui->libraryButtonFrame =
      QRectF(QPointF(column->mapTo(view.get(), QPoint(40, 14))), QSizeF(80, 24));
  const MotionCurve spring = MotionCurve::spring(0.34, 0.86);
  const double bound = 1 + std::exp(-M_PI * 0.86 / std::sqrt(1 - 0.86 * 0.86)) + 1e-3;
  const int settle = int(std::ceil(spring.settleSeconds() * 1000));
  EXPECT_LE(spring.settleSeconds(), 0.34 * 2) << "it settles within two of its periods";

  AnimationClock clock;
  ui->setIsLibraryOpen(true);
  LibraryReveal* reveal = column->libraryReveal();
  EXPECT_DOUBLE_EQ(column->libraryShown(), 0);
  clock.advance(1);
  ASSERT_TRUE(reveal->isVisible());
  EXPECT_TRUE(reveal->hasPicture());
  EXPECT_NEAR(reveal->scale(), LibraryReveal::kClosedScale, 0.01);
  EXPECT_NEAR(reveal->opacity(), 0, 0.01);
  EXPECT_FALSE(column->librarySlot()->isVisible()) << "its picture stands in for the panel";

  // The picture keeps the button's place fixed while it grows.
  const QRectF panelRect(column->librarySlot()->geometry());
  const QPointF anchor = CanvasColumn::libraryAnchor(
      ui->libraryButtonFrame,
      QRectF(column->workArea()->mapTo(view.get(), panelRect.topLeft().toPoint()),
             QSizeF(column->workArea()->width() - 48, column->workArea()->height())),
      panelRect.width());
  const QPointF fixed(panelRect.left() + anchor.x() * panelRect.width(),
                      panelRect.top() + anchor.y() * panelRect.height());
  double highest = 0;
  for (int ms = 10; ms <= settle; ms += 10) {
    clock.advanceTo(ms);
    const double t = column->libraryShown();
    highest = std::max(highest, t);
    if (ms == 170) {
      EXPECT_NEAR(t, spring.at(0.17, 0), 0.01);
      EXPECT_NEAR(reveal->scale(), Motion::mix(0.55, 1, t), 1e-9);
      const QRectF drawn = reveal->drawnRect();
      EXPECT_NEAR(drawn.width(), panelRect.width() * reveal->scale(), 0.5);
      EXPECT_NEAR(drawn.left() + anchor.x() * drawn.width(), fixed.x(), 0.5);
      EXPECT_NEAR(drawn.top() + anchor.y() * drawn.height(), fixed.y(), 0.5);
      EXPECT_LT(column->previewSlot()->x(), panelRect.right() + 16) << "the room still grows";
    }
  }
  EXPECT_LE(highest, bound) << "no more overshoot than its damping allows";
  clock.advance(20);
  EXPECT_DOUBLE_EQ(column->libraryShown(), 1);
  EXPECT_FALSE(reveal->isVisible());
  EXPECT_TRUE(column->librarySlot()->isVisible());
  // As the instant opening lays it out.
  const qreal workArea = column->width() - 48;
  EXPECT_EQ(column->librarySlot()->width(), std::lround(CanvasColumn::libraryWidth(workArea)));
  EXPECT_EQ(column->previewSlot()->x(), column->librarySlot()->geometry().right() + 1 + 16);

  // Closing: the picture folds back into the button, then the room is gone.
  ui->setIsLibraryOpen(false);
  clock.advance(170);
  EXPECT_NEAR(column->libraryShown(), 1 - spring.at(0.17, 0), 0.01);
  EXPECT_TRUE(reveal->isVisible());
  EXPECT_TRUE(reveal->hasPicture());
  clock.advance(settle);
  clock.advance(0);  // the layout that follows the last step
  EXPECT_DOUBLE_EQ(column->libraryShown(), 0);
  EXPECT_FALSE(column->librarySlot()->isVisible());
  EXPECT_FALSE(reveal->isVisible());
  EXPECT_EQ(column->previewSlot()->x(), 24);
}

// The closing spring swings a little past 0 before it settles: the room it
// leaves beside the preview never takes a negative width (which Qt refuses
// with a warning) at any step of it.
TEST_F(ShellMotion, TheLibraryRoomNeverGoesNegativeAsItCloses) {
  auto* panel = new QLabel(QStringLiteral("library"));
  column->librarySlot()->setContent(panel);
  const MotionCurve spring = MotionCurve::spring(0.34, 0.86);
  const int settle = int(std::ceil(spring.settleSeconds() * 1000));
  QWidget* room = column->findChild<QWidget*>(QStringLiteral("libraryRoom"));
  ASSERT_TRUE(room);
  static QStringList negative;
  negative.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QLatin1String("Negative sizes"))) negative << message;
      });
  const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

  AnimationClock clock;
  double lowest = 1;
  int narrowest = room->minimumWidth();
  for (const bool open : {true, false}) {
    ui->setIsLibraryOpen(open);
    for (int ms = 5; ms <= settle + 20; ms += 5) {
      clock.advance(5);
      lowest = std::min(lowest, column->libraryShown());
      narrowest = std::min({narrowest, room->minimumWidth(), room->maximumWidth()});
    }
    ASSERT_DOUBLE_EQ(column->libraryShown(), open ? 1 : 0);
  }
  EXPECT_LT(lowest, 0) << "the spring passes 0, which the room must not follow";
  EXPECT_GE(narrowest, 0);
  EXPECT_TRUE(negative.isEmpty()) << negative.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(column->previewSlot()->x(), 24);
}

// Hovering the home button dims its mark to 0.7, eased out over 0.12 s.
TEST_F(ShellMotion, TheHomeButtonDimsOnHover) {
  ui->setIsChatCollapsed(true);
  QCoreApplication::processEvents();
  QWidget* home = column->homeButton();
  ASSERT_TRUE(home->isVisible());
  AnimationClock clock;
  const MotionCurve curve = MotionCurve::easeOut();
  auto mark = [&] { return home->property("markOpacity").toDouble(); };
  QEnterEvent enter(QPointF(4, 4), home->mapTo(view.get(), QPointF(4, 4)),
                    home->mapToGlobal(QPointF(4, 4)));
  QApplication::sendEvent(home, &enter);
  EXPECT_DOUBLE_EQ(mark(), 1);
  clock.advance(60);
  EXPECT_NEAR(mark(), Motion::mix(1.0, 0.7, curve.at(0.06, 0.12)), 0.005);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(mark(), 0.7);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(home, &leave);
  clock.advance(60);
  EXPECT_NEAR(mark(), Motion::mix(0.7, 1.0, curve.at(0.06, 0.12)), 0.005);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(mark(), 1);
}

// The save-failure banner fades in while it slides down from the top edge,
// pushing the editor down by its share, and goes back up the same way.
TEST_F(ShellMotion, TheBannerSlidesFromTheTopEdge) {
  SaveFailureBanner& banner = *view->banner();
  FileWrites::setFaultHook([](const QString&) -> std::optional<DiskGuard::SystemError> {
    return DiskGuard::SystemError{ENOSPC, "No space left on device"};
  });
  AnimationClock clock;
  persistence->autosave(true);
  FileWrites::setFaultHook({});
  ASSERT_TRUE(banner.isVisible());
  EXPECT_DOUBLE_EQ(banner.presence(), 0);
  clock.advance(100);
  QCoreApplication::processEvents();
  const MotionCurve curve = MotionCurve::easeInOut();
  EXPECT_NEAR(banner.presence(), curve.at(0.1, 0.2), 0.01);
  EXPECT_NEAR(opacityOf(&banner), banner.presence(), 1e-9);
  QWidget* strip = banner.findChild<QWidget*>(QStringLiteral("saveFailureStrip"));
  ASSERT_TRUE(strip);
  EXPECT_LT(strip->y(), 0) << "the strip still lies partly above the top edge";
  EXPECT_EQ(strip->geometry().bottom(), banner.height() - 1);
  clock.advance(100);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(banner.presence(), 1);
  EXPECT_EQ(strip->y(), 0);
  EXPECT_EQ(banner.height(), strip->height());
  EXPECT_FALSE(banner.graphicsEffect());

  persistence->setSaveFailureDismissed(true);
  clock.advance(100);
  EXPECT_TRUE(banner.isVisible());
  EXPECT_NEAR(banner.presence(), 1 - curve.at(0.1, 0.2), 0.01);
  clock.advance(100);
  EXPECT_FALSE(banner.isVisible());
}

}  // namespace

namespace {

// The library half way out of its button, in the editor at its default
// size (library-opening-half.png beside the test binary).
TEST_F(ShellMotion, PictureOfTheLibraryHalfOpen) {
  auto* panel = new QLabel(QStringLiteral("Library panel"));
  panel->setAlignment(Qt::AlignCenter);
  panel->setAutoFillBackground(true);
  QPalette look = panel->palette();
  look.setColor(QPalette::Window, QColor(40, 44, 52));
  look.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(look);
  column->librarySlot()->setContent(panel);
  view->resize(1100, 721);
  QCoreApplication::processEvents();
  ui->libraryButtonFrame =
      QRectF(QPointF(column->mapTo(view.get(), QPoint(40, 14))), QSizeF(80, 24));
  AnimationClock clock;
  ui->setIsLibraryOpen(true);
  clock.advance(120);
  ASSERT_TRUE(column->libraryReveal()->isVisible());
  EXPECT_GT(column->libraryShown(), 0.3);
  EXPECT_LT(column->libraryShown(), 0.9);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/library-opening-half.png")));
}

}  // namespace
