// The toolbar's breakpoints, selection count, tool and flag buttons, magnet
// presets and the title button, on a real toolbar resized and clicked.

#include "UI/Timeline/TimelineToolbar.h"

#include "TimelineFixture.h"

#include "Design/QorColors.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/TextCreate.h"
#include "support/AnimationClock.h"
#include "UI/Timeline/ContextualTools.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>

namespace {

using namespace TimelineTest;

struct ToolbarTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineToolbar* bar = new TimelineToolbar(s.store, s.ui, s.playhead, s.keyBindings, &window);

  void SetUp() override {
    window.resize(900, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  void setWidth(int w) {
    bar->resize(w, TimelineToolbar::kHeight);
    QCoreApplication::processEvents();
  }
  bool shown(const char* name) const {
    QWidget* w = bar->findChild<QWidget*>(QLatin1String(name));
    return w && w->isVisibleTo(bar);
  }
  TimelineToolButton* button(const char* name) const {
    return bar->findChild<TimelineToolButton*>(QLatin1String(name));
  }
  QSet<QUuid> ids(int n) {
    QSet<QUuid> out;
    for (int i = 0; i < n; ++i) out.insert(QUuid::createUuid());
    return out;
  }
};

TEST_F(ToolbarTest, OptionalControlsFollowTheWidth) {
  s.keyBindings.setPreset(ShortcutPreset::capcut);
  s.ui.select(ids(3), std::nullopt);
  struct Case {
    const char* name;
    int width;
    bool zoom, snap, magnet, count, shortcuts;
    int spacing;
  };
  const Case cases[] = {
      {"379: no zoom", 379, false, false, false, false, false, 8},
      {"380: zoom appears", 380, true, false, false, false, false, 8},
      {"439: no help", 439, true, false, false, false, false, 8},
      {"440: help appears", 440, true, false, false, false, true, 8},
      {"499: no snap or magnet, tight", 499, true, false, false, false, true, 8},
      {"500: snap and magnet, wide spacing", 500, true, true, true, false, true, 14},
      {"619: no count", 619, true, true, true, false, true, 14},
      {"620: count and help", 620, true, true, true, true, true, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWidth(c.width);
    EXPECT_EQ(shown("zoomGroup"), c.zoom);
    EXPECT_EQ(shown("snapButton"), c.snap);
    EXPECT_EQ(shown("magnetButton"), c.magnet);
    EXPECT_EQ(shown("selectionCount"), c.count);
    EXPECT_EQ(shown("shortcutsButton"), c.shortcuts);
    EXPECT_EQ(bar->plan().spacing, c.spacing);
    EXPECT_TRUE(shown("playButton") && shown("timecodePill") && shown("toolGroup"));
  }
}

TEST_F(ToolbarTest, SelectionCountNeedsTwoItemsAndReadsTheExactCount) {
  setWidth(800);
  s.ui.select(ids(1), std::nullopt);
  EXPECT_FALSE(shown("selectionCount"));
  s.ui.select(ids(3), std::nullopt);
  ASSERT_TRUE(shown("selectionCount"));
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("selectionCount"))->text(),
            QStringLiteral("3 selected"));
}

TEST_F(ToolbarTest, ClipToolsShowWhileAClipIsPrimary) {
  setWidth(800);
  EXPECT_FALSE(shown("contextualTools"));
  const QUuid id = QUuid::createUuid();
  s.ui.select({id}, id);
  EXPECT_TRUE(shown("contextualTools"));
  s.ui.deselectAll();
  EXPECT_FALSE(shown("contextualTools"));
}

TEST_F(ToolbarTest, MagnetButtonByPreset) {
  setWidth(800);
  ProjectState doc;
  doc.clips.append(video(0, 2));
  doc.clips.append(video(5, 2));  // a 3 s gap on track 0
  s.store.load(doc);

  struct Case {
    const char* name;
    ShortcutPreset preset;
    bool shown;
    QString tip;
  };
  const Case cases[] = {
      {"qor", ShortcutPreset::qor, false, {}},
      {"premiere", ShortcutPreset::premiere, false, {}},
      {"resolve", ShortcutPreset::resolve, false, {}},
      {"finalCut", ShortcutPreset::finalCut, true,
       QStringLiteral("Magnetic storyline: V1 closes its own gaps")},
      {"capcut", ShortcutPreset::capcut, true,
       QStringLiteral("Main-track magnet: V1 closes its own gaps  P")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.keyBindings.setPreset(c.preset);
    EXPECT_EQ(shown("magnetButton"), c.shown);
    if (c.shown) {
      EXPECT_EQ(button("magnetButton")->toolTip(), c.tip);
    }
  }

  // finalCut: the click only shows the state.
  s.keyBindings.setPreset(ShortcutPreset::finalCut);
  const bool before = s.ui.magnetEnabled();
  QTest::mouseClick(button("magnetButton"), Qt::LeftButton);
  EXPECT_EQ(s.ui.magnetEnabled(), before);
  EXPECT_EQ(s.store.undoStack().size(), 0);

  // capcut: on closes the gap in one step; off changes no clip.
  s.keyBindings.setPreset(ShortcutPreset::capcut);
  s.ui.setMagnetEnabled(false);
  QTest::mouseClick(button("magnetButton"), Qt::LeftButton);
  EXPECT_TRUE(s.ui.magnetEnabled());
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_DOUBLE_EQ(s.store.state().clips.at(1).timelineStart, 2);
  const ProjectState packed = s.store.state();
  QTest::mouseClick(button("magnetButton"), Qt::LeftButton);
  EXPECT_FALSE(s.ui.magnetEnabled());
  EXPECT_EQ(s.store.state(), packed);
  EXPECT_EQ(s.store.undoStack().size(), 1);
}

TEST_F(ToolbarTest, ToolSnapAndZoomButtons) {
  setWidth(800);
  QTest::mouseClick(button("razorTool"), Qt::LeftButton);
  EXPECT_EQ(s.ui.tool(), EditorUIState::Tool::razor);
  EXPECT_TRUE(button("razorTool")->isActive());
  EXPECT_FALSE(button("selectTool")->isActive());
  QTest::mouseClick(button("selectTool"), Qt::LeftButton);
  EXPECT_EQ(s.ui.tool(), EditorUIState::Tool::select);

  QTest::mouseClick(button("snapButton"), Qt::LeftButton);
  EXPECT_FALSE(s.ui.snapEnabled());
  EXPECT_FALSE(button("snapButton")->isActive());

  s.ui.setPixelsPerSecond(24);
  QTest::mouseClick(button("zoomIn"), Qt::LeftButton);
  EXPECT_NEAR(s.ui.pixelsPerSecond(), 24 * 1.35, 1e-9);
  QTest::mouseClick(button("zoomOut"), Qt::LeftButton);
  QTest::mouseClick(button("zoomOut"), Qt::LeftButton);
  EXPECT_NEAR(s.ui.pixelsPerSecond(), 24 / 1.35, 1e-9);
}

TEST_F(ToolbarTest, TitleOnANewTrackIsOneUndoStepWithItsTrack) {
  setWidth(800);
  s.playhead.setCurrentTime(4);
  double askedAt = -1;
  bar->setTitleFactory([&](const QString& content, double at, const ProjectState& state) {
    askedAt = at;
    MotionClip m;
    m.name = content;
    m.timelineStart = at;
    m.track = state.videoTrackCount;  // above every existing track
    return m;
  });
  const qint64 tracks = s.store.state().videoTrackCount;
  s.ui.setIsInspectorDismissed(true);
  QTest::mouseClick(button("titleTool"), Qt::LeftButton);

  EXPECT_DOUBLE_EQ(askedAt, 4);
  ASSERT_EQ(s.store.state().motions.size(), 1);
  const MotionClip& title = s.store.state().motions.first();
  EXPECT_EQ(title.name, QStringLiteral("Title"));
  EXPECT_EQ(s.store.state().videoTrackCount, tracks + 1);
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{title.id});
  EXPECT_EQ(s.ui.primaryClipID(), title.id);
  EXPECT_FALSE(s.ui.isInspectorDismissed());

  s.store.undo();
  EXPECT_TRUE(s.store.state().motions.isEmpty());
  EXPECT_EQ(s.store.state().videoTrackCount, tracks);
}

TEST_F(ToolbarTest, TitleWithEveryUpperTrackLockedInsertsNothingAndSaysWhy) {
  setWidth(800);
  bar->setTitleFactory(&TextCreate::titleClip);
  s.store.mutate([](ProjectState& state) {
    state.videoTrackCount = 8;
    state.lockedVideoTracks = {1, 2, 3, 4, 5, 6, 7};
  });
  const qsizetype undoBefore = s.store.undoStack().size();
  QTest::mouseClick(button("titleTool"), Qt::LeftButton);
  EXPECT_TRUE(s.store.state().motions.isEmpty());
  EXPECT_EQ(s.store.undoStack().size(), undoBefore);
  EXPECT_EQ(s.ui.importNotice(), TextCreate::noFreeTrackMessage());
}

TEST_F(ToolbarTest, PlayButtonNeedsPictureItems) {
  setWidth(800);
  EXPECT_FALSE(button("playButton")->isEnabled());
  ProjectState doc;
  doc.audio.append(audio(0, 3));
  s.store.load(doc);
  EXPECT_FALSE(button("playButton")->isEnabled());
  doc.clips.append(video(0, 3));
  s.store.load(doc);
  ASSERT_TRUE(button("playButton")->isEnabled());
  QTest::mouseClick(button("playButton"), Qt::LeftButton);
  EXPECT_TRUE(s.playhead.isPlaying());
  EXPECT_EQ(button("playButton")->symbol(), QStringLiteral("pause.fill"));
}

}  // namespace

namespace {

// Each toolbar button eases its hover in and out at its own pace (the play
// button 0.13 s, growing to 1.05; the tools, flags and zoom 0.11 s) and a
// tool's activation over 0.12 s, repainting only itself.
TEST_F(ToolbarTest, HoverAndActivationEaseAtEachButtonsPace) {
  setWidth(900);
  ProjectState doc;
  doc.clips.append(video(0, 3));  // play is enabled
  s.store.load(doc);
  const MotionCurve curve = MotionCurve::easeInOut();
  const struct {
    const char* name;
    int ms;
    double scale;  // at full hover
    QColor from, to;
  } cases[] = {
      {"playButton", 130, 1.05, QorColors::cream, QorColors::cream.lighter(103)},
      {"zoomIn", 110, 1, QorColors::white(0), QorColors::white(0.06)},
      {"snapButton", 110, 1, QColor(), QColor()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineToolButton* b = button(c.name);
    ASSERT_TRUE(b && b->isVisible());
    QEvent away(QEvent::Leave);  // wherever the pointer was left by the platform
    QApplication::sendEvent(b, &away);
    AnimationClock clock;
    QEnterEvent enter(QPointF(2, 2), b->mapTo(&window, QPointF(2, 2)),
                      b->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(b, &enter);
    EXPECT_DOUBLE_EQ(b->hoverShown(), 0);
    clock.advance(c.ms / 2);
    const double half = curve.at(c.ms / 2000.0, c.ms / 1000.0);
    EXPECT_NEAR(b->hoverShown(), half, 0.01);
    EXPECT_NEAR(b->scale(), Motion::mix(1.0, c.scale, b->hoverShown()), 1e-9);
    if (c.from.isValid()) {
      EXPECT_NEAR(b->fill().alphaF(), Motion::mix(c.from.alphaF(), c.to.alphaF(), b->hoverShown()),
                  0.01);
    }
    clock.advance(c.ms / 2);
    EXPECT_DOUBLE_EQ(b->hoverShown(), 1);
    EXPECT_DOUBLE_EQ(b->scale(), c.scale);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    clock.advance(c.ms);
    EXPECT_DOUBLE_EQ(b->hoverShown(), 0);
  }

  // A tool's activation: the razor lights over 0.12 s as the select tool
  // dims.
  AnimationClock clock;
  TimelineToolButton* razor = button("razorTool");
  TimelineToolButton* select = button("selectTool");
  QTest::mouseClick(razor, Qt::LeftButton);
  EXPECT_EQ(s.ui.tool(), EditorUIState::Tool::razor);
  EXPECT_DOUBLE_EQ(razor->activeShown(), 0);
  clock.advance(60);
  EXPECT_NEAR(razor->activeShown(), curve.at(0.06, 0.12), 0.01);
  EXPECT_NEAR(select->activeShown(), 1 - curve.at(0.06, 0.12), 0.01);
  clock.advance(60);
  EXPECT_DOUBLE_EQ(razor->activeShown(), 1);
  EXPECT_EQ(razor->symbolColour(), QorColors::ink);
  EXPECT_EQ(select->symbolColour(), QorColors::fg45);
}

}  // namespace

namespace {

// Selecting a clip fades the clip tools in while the items after them slide
// over, eased in and out over 0.15 s; deselecting folds them away the same
// way before they hide.
TEST_F(ToolbarTest, TheClipToolsFadeInAndSlideTheRestOver) {
  setWidth(800);
  QWidget* zoom = bar->findChild<QWidget*>(QStringLiteral("zoomGroup"));
  ASSERT_TRUE(zoom);
  const int restAt = zoom->x();
  AnimationClock clock;
  const MotionCurve curve = MotionCurve::easeInOut();
  const QUuid id = QUuid::createUuid();
  s.ui.select({id}, id);
  QWidget& tools = bar->contextualTools();
  EXPECT_TRUE(tools.isVisible());
  EXPECT_DOUBLE_EQ(bar->contextualShown(), 0);
  clock.advance(75);
  EXPECT_NEAR(bar->contextualShown(), curve.at(0.075, 0.15), 0.01);
  QCoreApplication::processEvents();
  EXPECT_NEAR(tools.width(), tools.sizeHint().width() * bar->contextualShown(), 1);
  clock.advance(75);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(bar->contextualShown(), 1);
  EXPECT_EQ(tools.width(), tools.sizeHint().width());
  EXPECT_FALSE(tools.graphicsEffect());
  s.ui.deselectAll();
  clock.advance(75);
  EXPECT_TRUE(tools.isVisible()) << "they fold away before they hide";
  clock.advance(75);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tools.isVisible());
  EXPECT_EQ(zoom->x(), restAt) << "the rest is back where it was";
}

}  // namespace
