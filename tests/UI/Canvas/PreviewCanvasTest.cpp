// The preview column: fitted sizes, the drawable's size rules, the surface
// hand-off to the engine, frames presented from another thread reaching the
// widget, the empty state, the full-screen button and the shadow.

#include "UI/Canvas/PreviewView.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Preview/PreviewSurface.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/ExpandButton.h"
#include "UI/Canvas/PreviewSurfaceView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

TEST(PreviewFit, CanvasTakesTheRatioAndTouchesOneAxis) {
  const struct {
    const char* name;
    QSizeF space;
    CanvasRatio ratio;
    QSizeF fitted;
  } cases[] = {
      {"wide in a wide column", {1600, 1000}, CanvasRatio::wide, {1600, 900}},
      {"vertical in a wide column", {1600, 1000}, CanvasRatio::vertical, {562.5, 1000}},
      {"square", {1600, 1000}, CanvasRatio::square, {1000, 1000}},
      {"classic in a tall column", {800, 1400}, CanvasRatio::classic, {800, 600}},
      {"no width", {0, 500}, CanvasRatio::wide, {0, 500}},
      {"negative height", {500, -3}, CanvasRatio::wide, {500, -3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF got = PreviewView::fittedSize(c.space, c.ratio);
    EXPECT_NEAR(got.width(), c.fitted.width(), 1e-9);
    EXPECT_NEAR(got.height(), c.fitted.height(), 1e-9);
  }
}

TEST(PreviewFit, DrawableIsScaledCappedRoundedAndAtLeastOnePixel) {
  const struct {
    const char* name;
    QSizeF points;
    double scale;
    QSize pixels;
  } cases[] = {
      {"2x capped to 2160", {1600, 900}, 2, {2160, 1215}},
      {"2x small", {300, 200}, 2, {600, 400}},
      {"1x", {1000, 500}, 1, {1000, 500}},
      {"tiny floor", {0.2, 0.2}, 2, {1, 1}},
      {"empty", {0, 0}, 1, {1, 1}},
      {"halves round up", {100.25, 50.75}, 2, {201, 102}},
      {"tall capped", {1000, 1500}, 2, {1440, 2160}},
      {"fractional scale", {801, 451}, 1.5, {1202, 677}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PreviewSurfaceView::drawableSize(c.points, c.scale), c.pixels);
  }
}

struct CanvasTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  // Ticks are not run: the tests watch the hand-off and present frames themselves.
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  std::unique_ptr<QWidget> window;
  PreviewView* view = nullptr;

  void open(const ProjectState& doc, QSize size = {800, 500}) {
    store.load(doc);
    window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(90, 90, 90));
    window->setPalette(pal);
    view = new PreviewView(store, ui, engine, window.get());
    view->setGeometry(QRect(QPoint(0, 0), size));
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  static ProjectState withVideo() {
    ProjectState doc;
    VideoClip v;
    v.sourceDuration = 4;
    doc.clips.append(v);
    return doc;
  }

  void hover(bool on) {
    if (on) {
      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)));
      QApplication::sendEvent(view, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(view, &leave);
    }
  }
};

TEST_F(CanvasTest, CanvasIsCentredAndTheSurfaceFillsIt) {
  open(withVideo(), {1600, 1000});
  EXPECT_EQ(view->canvasRect(), QRectF(0, 50, 1600, 900));
  ASSERT_NE(view->surfaceView(), nullptr);
  EXPECT_EQ(view->surfaceView()->geometry(), QRect(0, 50, 1600, 900));
  EXPECT_FALSE(view->emptyState()->isVisible());
}

TEST_F(CanvasTest, AudioOnlyShowsTheEmptyStateAndNoButtonOrSurface) {
  ProjectState doc;
  AudioClip a;
  a.sourceDuration = 3;
  doc.audio.append(a);
  open(doc);
  EXPECT_TRUE(view->emptyState()->isVisible());
  EXPECT_EQ(view->surfaceView(), nullptr);
  EXPECT_EQ(engine.surface(), nullptr);
  hover(true);
  EXPECT_FALSE(view->expandButton()->isPresented());
  ui.setIsPreviewExpanded(true);
  EXPECT_FALSE(view->expandButton()->isPresented());
}

TEST_F(CanvasTest, SurfaceIsHandedOverTakenBackAndHandedAgain) {
  open(withVideo());
  ASSERT_NE(view->surfaceView(), nullptr);
  const std::shared_ptr<PreviewSurface> first = view->surfaceView()->surface();
  EXPECT_EQ(engine.surface(), first);
  EXPECT_TRUE(engine.isDirty());

  store.mutate([](ProjectState& s) { s.clips.removeAt(0); });
  EXPECT_EQ(view->surfaceView(), nullptr);
  EXPECT_EQ(engine.surface(), nullptr);
  EXPECT_TRUE(view->emptyState()->isVisible());

  store.undo();
  ASSERT_NE(view->surfaceView(), nullptr);
  EXPECT_EQ(engine.surface(), view->surfaceView()->surface());
  EXPECT_NE(engine.surface(), first);

  // A motion clip alone counts as picture too.
  ProjectState motionOnly;
  motionOnly.motions.append(MotionClip());
  store.load(motionOnly);
  EXPECT_NE(view->surfaceView(), nullptr);
}

TEST_F(CanvasTest, DrawableFollowsTheSizeAndAnUnchangedSizeSetsNothing) {
  open(withVideo(), {640, 360});
  PreviewSurfaceView& host = *view->surfaceView();
  const double scale = host.backingScale();
  EXPECT_EQ(host.surface()->drawableSize(),
            PreviewSurfaceView::drawableSize(QSizeF(640, 360), scale));
  EXPECT_DOUBLE_EQ(host.surface()->contentsScale(), scale);
  // The same size again: nothing changes.
  EXPECT_FALSE(host.updateDrawableSize());
  view->resize(640, 360);
  EXPECT_FALSE(host.updateDrawableSize());
  view->resize(320, 180);
  EXPECT_EQ(host.surface()->drawableSize(),
            PreviewSurfaceView::drawableSize(QSizeF(320, 180), scale));
}

TEST_F(CanvasTest, FramesPresentedOnAnotherThreadArePaintedOnTheMainThread) {
  open(withVideo(), {320, 180});
  PreviewSurfaceView& host = *view->surfaceView();
  const std::shared_ptr<PreviewSurface> surface = engine.surface();
  ASSERT_EQ(surface, host.surface());
  const auto presentFrom = [&](QColor colour) {
    std::thread render([surface, colour] {
      QImage frame(surface->drawableSize(), QImage::Format_ARGB32_Premultiplied);
      frame.fill(colour);
      surface->present(frame);
    });
    render.join();
  };
  const auto centre = [&] {
    return host.grab().toImage().pixelColor(host.width() / 2, host.height() / 2);
  };
  EXPECT_EQ(centre(), QColor(Qt::black));
  presentFrom(QColor(200, 40, 30));
  // The repaint is posted, not done on the presenting thread.
  EXPECT_TRUE(TestSupport::waitUntil([&] { return centre() == QColor(200, 40, 30); }, 2000));
  presentFrom(QColor(20, 180, 60));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return centre() == QColor(20, 180, 60); }, 2000));
  // Corners stay outside the rounded clip.
  const QImage shot = host.grab().toImage();
  EXPECT_NE(shot.pixelColor(0, 0), QColor(20, 180, 60));
}

TEST_F(CanvasTest, PresentingAfterTheViewWentAwayIsHarmless) {
  open(withVideo(), {320, 180});
  const std::shared_ptr<PreviewSurface> surface = engine.surface();
  store.mutate([](ProjectState& s) { s.clips.removeAt(0); });
  ASSERT_EQ(view->surfaceView(), nullptr);
  std::thread render([surface] {
    QImage frame(8, 8, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    surface->present(frame);
  });
  render.join();
  QTest::qWait(20);
  EXPECT_EQ(surface->presentedCount(), 1u);
}

TEST_F(CanvasTest, FullScreenButtonFollowsHoverAndFlipsTheFlag) {
  open(withVideo());
  ExpandButton& button = *view->expandButton();
  hover(false);  // wherever an earlier test left the pointer
  EXPECT_FALSE(button.isPresented());
  hover(true);
  EXPECT_TRUE(button.isPresented());
  EXPECT_TRUE(button.isVisible());
  EXPECT_EQ(button.toolTip(), QStringLiteral("Full screen  F"));
  EXPECT_EQ(button.geometry().topRight(),
            QPoint(int(view->canvasRect().right()) - 10 - 1, int(view->canvasRect().top()) + 10));
  hover(false);
  EXPECT_FALSE(button.isPresented());
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !button.isVisible(); }, 2000));

  hover(true);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(ui.isPreviewExpanded());
  EXPECT_TRUE(button.isExpanded());
  EXPECT_EQ(button.toolTip(), QStringLiteral("Exit full screen  Esc"));
  hover(false);
  EXPECT_TRUE(button.isPresented());  // stays while expanded
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_FALSE(ui.isPreviewExpanded());
  EXPECT_EQ(button.toolTip(), QStringLiteral("Full screen  F"));
  hover(false);  // the pointer leaves: collapsed, the button goes
  EXPECT_FALSE(button.isPresented());
}

TEST_F(CanvasTest, NoShadowWhileTheTimelineIsResized) {
  open(withVideo(), {800, 500});
  // Below the canvas's bottom edge, inside the shadow's reach.
  const QRectF canvas = view->canvasRect();
  ASSERT_GT(view->height() - canvas.bottom(), 20);
  const QPoint below(int(canvas.center().x()), int(canvas.bottom()) + 8);
  const auto lightness = [&] { return window->grab().toImage().pixelColor(below).lightness(); };
  EXPECT_TRUE(view->castsShadow());
  const int shaded = lightness();
  ui.setIsResizingTimeline(true);
  EXPECT_FALSE(view->castsShadow());
  const int plain = lightness();
  EXPECT_EQ(plain, QColor(90, 90, 90).lightness());
  EXPECT_LT(shaded, plain - 10);
  ui.setIsResizingTimeline(false);
  EXPECT_EQ(lightness(), shaded);
}

}  // namespace
