// The lane headers on a real panel: which rows and controls show, one undo
// step per click, independent mute and solo, label brightness, the grip's
// scale factors and limits, and panning with the lanes.

#include "StripFixture.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/RailControls.h"
#include "UI/Timeline/TimelineRail.h"

#include <QLabel>

#include <functional>

namespace {

using namespace TimelineTest;

struct RailTest : StripTest {
  TimelineRail& rail() const { return strip->rail(); }
  RailRow* row(const QString& label) const {
    for (RailRow* r : rail().rows())
      if (r->label() == label) return r;
    return nullptr;
  }
  QStringList labels() const {
    QStringList out;
    for (RailRow* r : rail().rows()) out << r->label();
    return out;
  }
  QColor labelColour(const QString& label) const {
    return row(label)
        ->findChild<QLabel*>(QStringLiteral("laneLabel"))
        ->palette()
        .color(QPalette::WindowText);
  }
};

TEST_F(RailTest, OneHeaderPerLaneAndANewLaneHasNoControls) {
  open(ProjectState());
  EXPECT_EQ(labels(), (QStringList{"v1", "a1"}));
  ASSERT_TRUE(row("v1") && row("a1"));
  EXPECT_TRUE(row("v1")->target->isVisible() && row("v1")->lock->isVisible() &&
              row("v1")->output->isVisible());
  EXPECT_TRUE(row("a1")->lock->isVisible() && row("a1")->mute->isVisible() &&
              row("a1")->solo->isVisible());

  s.ui.setDragSpawnVideo(true);
  settle();
  EXPECT_EQ(labels(), (QStringList{"new", "v1", "a1"}));
  EXPECT_FALSE(row("new")->target->isVisible());
  EXPECT_FALSE(row("new")->lock->isVisible());
  s.ui.setDragSpawnVideo(false);
  settle();
  EXPECT_EQ(labels(), (QStringList{"v1", "a1"}));

  ProjectState doc;
  doc.clips.append(video(0, 5, 2));
  doc.audio.append(audio(0, 5, 1));
  s.store.load(doc);
  settle();
  EXPECT_EQ(labels(), (QStringList{"v3", "v2", "v1", "a1", "a2"}));
}

TEST_F(RailTest, EveryHeaderClickIsOneUndoStep) {
  ProjectState doc;
  doc.clips.append(video(0, 5, 1));
  doc.soloAudioTracks.insert(0);
  open(doc);
  struct Case {
    const char* name;
    const char* row;
    std::function<QAbstractButton*(RailRow*)> control;
    std::function<bool(const ProjectState&)> holds;
  };
  const Case cases[] = {
      {"target dot of v2", "v2", [](RailRow* r) { return r->target; },
       [](const ProjectState& d) { return d.targetVideoTrack == 1; }},
      {"target dot of v2 again: unchanged, still a step", "v2",
       [](RailRow* r) { return r->target; },
       [](const ProjectState& d) { return d.targetVideoTrack == 1; }},
      {"lock v1", "v1", [](RailRow* r) { return r->lock; },
       [](const ProjectState& d) { return d.lockedVideoTracks == QSet<qint64>{0}; }},
      {"output of locked v1 still clickable", "v1", [](RailRow* r) { return r->output; },
       [](const ProjectState& d) { return d.disabledVideoTracks == QSet<qint64>{0}; }},
      {"unlock v1", "v1", [](RailRow* r) { return r->lock; },
       [](const ProjectState& d) { return d.lockedVideoTracks.isEmpty(); }},
      {"lock a1", "a1", [](RailRow* r) { return r->lock; },
       [](const ProjectState& d) { return d.lockedAudioTracks == QSet<qint64>{0}; }},
      {"mute the soloed a1: stays soloed", "a1", [](RailRow* r) { return r->mute; },
       [](const ProjectState& d) {
         return d.mutedAudioTracks == QSet<qint64>{0} && d.soloAudioTracks == QSet<qint64>{0};
       }},
      {"unsolo a1: stays muted", "a1", [](RailRow* r) { return r->solo; },
       [](const ProjectState& d) {
         return d.soloAudioTracks.isEmpty() && d.mutedAudioTracks == QSet<qint64>{0};
       }},
  };
  qsizetype steps = s.store.undoStack().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAbstractButton* control = c.control(row(QLatin1String(c.row)));
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_TRUE(c.holds(s.store.state()));
    EXPECT_EQ(s.store.undoStack().size(), ++steps);
  }
  EXPECT_TRUE(row("v2")->target->isActive());
  EXPECT_FALSE(row("v1")->target->isActive());
}

TEST_F(RailTest, TheAudioLabelBrightensForLockOrMuteButNotSoloAlone) {
  struct Case {
    const char* name;
    bool locked, muted, soloed;
    QColor expected;
  };
  const Case cases[] = {
      {"plain", false, false, false, QorColors::fg20},
      {"soloed only", false, false, true, QorColors::fg20},
      {"muted", false, true, false, QorColors::fg45},
      {"locked", true, false, false, QorColors::fg45},
      {"muted and soloed: both icons active", false, true, true, QorColors::fg45},
  };
  open(ProjectState());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    if (c.locked) doc.lockedAudioTracks.insert(0);
    if (c.muted) doc.mutedAudioTracks.insert(0);
    if (c.soloed) doc.soloAudioTracks.insert(0);
    s.store.load(doc);
    settle();
    EXPECT_EQ(labelColour("a1"), c.expected);
    EXPECT_EQ(row("a1")->mute->isActive(), c.muted);
    EXPECT_EQ(row("a1")->mute->icon(),
              c.muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.1"));
    EXPECT_EQ(row("a1")->solo->isActive(), c.soloed);
    EXPECT_EQ(row("a1")->lock->icon(),
              c.locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"));
  }
}

TEST_F(RailTest, TheGripScalesTheLanesByTwoPerHundredThirtyPoints) {
  open(ProjectState(), 24, 900, 600);
  RailGrip& grip = rail().grip();
  const QPoint start(5, 300);
  auto dragGrip = [&](QList<int> rises) {
    QTest::mousePress(&grip, Qt::LeftButton, Qt::NoModifier, start);
    for (int rise : rises) drag(&grip, QPointF(start - QPoint(0, rise)));
    QTest::mouseRelease(&grip, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, rises.last()));
  };
  struct Case {
    const char* name;
    QList<int> rises;
    qreal expected;
  };
  const Case cases[] = {
      {"130 up from 1: 2", {60, 130}, 2},
      {"again from 2, 130 up: stops at 3", {130}, 3},
      {"from 3, 260 down: 0.75", {-130, -260}, 0.75},
      {"from 0.75, further down: stops at 0.6", {-200}, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dragGrip(c.rises);
    EXPECT_NEAR(s.ui.trackScale(), c.expected, 1e-9);
  }
  const qsizetype steps = s.store.undoStack().size();
  QTest::mouseDClick(&grip, Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(s.ui.trackScale(), 1);
  EXPECT_EQ(s.store.undoStack().size(), steps);  // the grip is not undoable

  QEnterEvent enter(QPointF(5, 5), grip.mapTo(&window, QPointF(5, 5)),
                    grip.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&grip, &enter);
  EXPECT_TRUE(s.ui.cursors().owners().contains(TimelineRail::kCursorOwner));
  EXPECT_EQ(s.ui.cursors().current().shape, Qt::SizeVerCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&grip, &leave);
  EXPECT_FALSE(s.ui.cursors().owners().contains(TimelineRail::kCursorOwner));
}

TEST_F(RailTest, HeadersPanWithTheLanesAndHideUnderTheRulerBand) {
  ProjectState doc;
  for (int t = 0; t < 4; ++t) doc.clips.append(video(0, 5, t));
  open(doc, 24, 900, 150);
  s.ui.viewport().vFollowBase = false;
  s.ui.viewport().setVScroll(0);
  settle();
  const QPoint before = row("v4")->mapTo(&rail(), QPoint(0, 0));
  s.ui.viewport().setVScroll(30);
  settle();
  const QPoint after = row("v4")->mapTo(&rail(), QPoint(0, 0));
  EXPECT_EQ(before.y() - after.y(), 30);
  // The top header now starts above the lanes area: the part above y 28 is
  // not drawn over the band beside the ruler.
  EXPECT_LT(after.y(), TimelineRail::kLanesTop);
  EXPECT_TRUE(row("v4")->visibleRegion().boundingRect().top() >=
              TimelineRail::kLanesTop - after.y());
}

}  // namespace
