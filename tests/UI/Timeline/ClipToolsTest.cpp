// The toolbar's widgets and the selected clip's tools on a real toolbar:
// the play button's dimming, the shortcuts help, the speed chip's texts,
// colours and undo steps, mute, separate audio and delete.

#include "UI/Timeline/TimelineToolbar.h"

#include "TimelineFixture.h"

#include "Design/QorColors.h"
#include "Engine/Edit/EditorOps.h"
#include "UI/Timeline/ContextualTools.h"
#include "UI/Timeline/ShortcutsPopover.h"
#include "UI/Timeline/SpeedChip.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QLabel>

#include <cmath>
#include <limits>

namespace {

using namespace TimelineTest;

struct ClipToolsTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineToolbar* bar = new TimelineToolbar(s.store, s.ui, s.playhead, s.keyBindings, &window);

  void SetUp() override {
    window.resize(900, 60);
    bar->resize(900, TimelineToolbar::kHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  ContextualTools& tools() const { return bar->contextualTools(); }
  SpeedChip& chip() const { return tools().speedChip(); }
  TimelineToolButton* button(const char* name) const {
    return bar->findChild<TimelineToolButton*>(QLatin1String(name));
  }
  // Loads `doc` and selects `primary` alone.
  void selectIn(const ProjectState& doc, const QUuid& primary) {
    s.store.load(doc);
    s.ui.select({primary}, primary);
    QCoreApplication::processEvents();
  }
  void hover(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), w->mapTo(&window, QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(ClipToolsTest, SpeedTextsAreWholeNumbersOrTwoSignificantDigits) {
  struct Case {
    const char* name;
    double speed;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"quarter", 0.25, "0.25×"},
      {"half", 0.5, "0.5×"},
      {"one", 1, "1×"},
      {"one and a half", 1.5, "1.5×"},
      {"four", 4, "4×"},
      {"four thirds", 4.0 / 3, "1.3×"},
      {"sixteen", 16, "16×"},
      {"infinite", inf, "inf×"},
      {"not a number", std::nan(""), "nan×"},
      {"huge", 1e300, "1e+300×"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpeedChip::speedText(c.speed), QString::fromUtf8(c.text));
  }
}

TEST_F(ClipToolsTest, TheChipShowsTheSelectedVideoClipsSpeed) {
  ProjectState doc;
  VideoClip v = video(0, 10);
  v.speed = 4.0 / 3;  // set by another path: no preset
  AudioClip a = audio(0, 10);
  doc.clips.append(v);
  doc.audio.append(a);

  selectIn(doc, v.id);
  EXPECT_TRUE(tools().isVisible());
  EXPECT_EQ(chip().text(), QStringLiteral("1.3×"));
  EXPECT_EQ(chip().textColour(), QorColors::accent);
  QTest::mouseClick(&chip(), Qt::LeftButton);
  ASSERT_TRUE(chip().isPresented());
  EXPECT_EQ(chip().menu().dotted(), std::nullopt);
  chip().menu().hide();

  selectIn(doc, a.id);  // an audio clip is no "selected clip"
  EXPECT_EQ(chip().text(), QStringLiteral("1×"));
  EXPECT_EQ(chip().textColour(), QorColors::fg45);
  EXPECT_FALSE(chip().isEnabled());
  EXPECT_FALSE(tools().separateTool().isEnabled());
  EXPECT_DOUBLE_EQ(tools().separateTool().opacity(), 0.35);
  // The mute tool still acts on the audio clip, its icon unchanged.
  QTest::mouseClick(&tools().muteTool(), Qt::LeftButton);
  EXPECT_TRUE(s.store.state().audio.at(0).isMuted);
  EXPECT_EQ(tools().muteTool().symbol(), QStringLiteral("speaker.wave.2"));
}

TEST_F(ClipToolsTest, ChoosingAPresetIsOneUndoStepAndClosesTheMenu) {
  ProjectState doc;
  VideoClip v = video(0, 10);
  doc.clips.append(v);
  selectIn(doc, v.id);
  struct Case {
    const char* name;
    int row;  // in 0.25, 0.5, 1, 1.5, 2, 4
    double speed;
    const char* text;
    QColor colour;
  };
  const Case cases[] = {
      {"2×: accent, the dot beside 2×", 4, 2, "2×", QorColors::accent},
      {"2× again: unchanged, still a step", 4, 2, "2×", QorColors::accent},
      {"1×: back to fg45", 2, 1, "1×", QorColors::fg45},
  };
  qsizetype steps = s.store.undoStack().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(&chip(), Qt::LeftButton);
    ASSERT_TRUE(chip().isPresented());
    QTest::mouseClick(chip().menu().rows().at(c.row), Qt::LeftButton);
    EXPECT_FALSE(chip().isPresented());
    EXPECT_EQ(s.store.undoStack().size(), ++steps);
    EXPECT_EQ(s.store.state().clips.at(0).speed, c.speed);
    EXPECT_EQ(chip().text(), QString::fromUtf8(c.text));
    EXPECT_EQ(chip().textColour(), c.colour);
    QTest::mouseClick(&chip(), Qt::LeftButton);
    EXPECT_EQ(chip().menu().dotted(), c.speed);
    chip().menu().hide();
  }
}

TEST_F(ClipToolsTest, SeparateAudioNeedsAnUnmutedUnlinkedVideoClip) {
  ProjectState doc;
  VideoClip plain = video(0, 10);
  VideoClip muted = video(10, 10);
  muted.isMuted = true;
  doc.clips.append(plain);
  doc.clips.append(muted);

  selectIn(doc, muted.id);
  EXPECT_FALSE(tools().separateTool().isEnabled());
  EXPECT_EQ(tools().muteTool().symbol(), QStringLiteral("speaker.slash.fill"));

  selectIn(doc, plain.id);
  ASSERT_TRUE(tools().separateTool().isEnabled());
  QTest::mouseClick(&tools().separateTool(), Qt::LeftButton);
  EXPECT_EQ(s.store.state().audio.size(), 1);
  EXPECT_EQ(s.store.undoStack().size(), 1);
  // Now linked (and muted): no second separation.
  EXPECT_FALSE(tools().separateTool().isEnabled());
  QTest::mouseClick(&tools().separateTool(), Qt::LeftButton);
  EXPECT_EQ(s.store.state().audio.size(), 1);
}

TEST_F(ClipToolsTest, DeleteTakesTheSelectionAndAlwaysClearsIt) {
  struct Case {
    const char* name;
    bool locked;
    qsizetype clipsLeft;
  };
  const Case cases[] = {
      {"unlocked: both selected items go", false, 1},
      {"all on a locked track: nothing goes", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    VideoClip a = video(0, 5), b = video(5, 5), kept = video(10, 5);
    doc.clips.append(a);
    doc.clips.append(b);
    doc.clips.append(kept);
    if (c.locked) doc.lockedVideoTracks.insert(0);
    s.store.load(doc);
    s.ui.select({a.id, b.id}, a.id);
    QCoreApplication::processEvents();
    QTest::mouseClick(&tools().deleteTool(), Qt::LeftButton);
    EXPECT_EQ(s.store.state().clips.size(), c.clipsLeft);
    EXPECT_TRUE(s.ui.selectedIDs().isEmpty());
  }
}

TEST_F(ClipToolsTest, ThePlayButtonDimsWithoutPictureAndIgnoresClicks) {
  struct Case {
    const char* name;
    bool withVideo, withMotion, withAudio;
    bool enabled;
  };
  const Case cases[] = {
      {"only audio", false, false, true, false},
      {"empty", false, false, false, false},
      {"a video clip", true, false, false, true},
      {"a motion clip", false, true, false, true},
  };
  TimelineToolButton* play = button("playButton");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    if (c.withVideo) doc.clips.append(video(0, 5));
    if (c.withAudio) doc.audio.append(audio(0, 5));
    if (c.withMotion) {
      MotionClip m;
      m.name = QStringLiteral("t");
      doc.motions.append(m);
    }
    s.store.load(doc);
    EXPECT_EQ(play->isEnabled(), c.enabled);
    EXPECT_DOUBLE_EQ(play->opacity(), c.enabled ? 1 : 0.3);
    s.playhead.setPlaying(false);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(s.playhead.isPlaying(), c.enabled);
    EXPECT_EQ(play->symbol(),
              c.enabled ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
  }
  s.playhead.setPlaying(false);  // stopped by any means: the symbol follows
  EXPECT_EQ(play->symbol(), QStringLiteral("play.fill"));
}

TEST_F(ClipToolsTest, ADisabledSmallToolStaysDimUnderThePointer) {
  ProjectState doc;
  AudioClip a = audio(0, 5);
  doc.audio.append(a);
  selectIn(doc, a.id);
  TimelineToolButton& separate = tools().separateTool();
  TimelineToolButton& remove = tools().deleteTool();
  hover(&separate);
  hover(&remove);
  EXPECT_EQ(separate.symbolColour(), QorColors::fg45);
  EXPECT_EQ(remove.symbolColour(), QorColors::fg);
}

TEST_F(ClipToolsTest, TheShortcutsHelpListsThePresetThenThePointerGestures) {
  for (ShortcutPreset preset : allShortcutPresets()) {
    SCOPED_TRACE(shortcutPresetRawValue(preset).toStdString());
    s.keyBindings.setPreset(preset);
    QTest::mouseClick(button("shortcutsButton"), Qt::LeftButton);
    ShortcutsPopover& popover = bar->shortcutsPopover();
    ASSERT_TRUE(popover.isVisible());
    EXPECT_TRUE(button("shortcutsButton")->isActive());
    const QList<ShortcutHelpRow> rows = popover.shownRows();
    const QList<ShortcutHelpRow> own = ShortcutPresets::helpRows(preset);
    ASSERT_EQ(rows.size(), own.size() + 11);
    EXPECT_EQ(rows.mid(0, own.size()), own);
    // The sound browser's chord, the same in every preset, before the gestures.
    EXPECT_EQ(rows.at(own.size()), (ShortcutHelpRow{QStringLiteral("Ctrl+Shift+M"),
                                                    QStringLiteral("sound you've made")}));
    EXPECT_EQ(rows.at(own.size() + 1).keys, QStringLiteral("drag empty"));
    EXPECT_EQ(rows.last().keys, QStringLiteral("Alt scroll"));
    QStringList shownKeys;
    for (QLabel* l : popover.findChildren<QLabel*>(QStringLiteral("keys"))) shownKeys << l->text();
    EXPECT_EQ(shownKeys.size(), rows.size());
    EXPECT_EQ(shownKeys.last(), QStringLiteral("Alt scroll"));
    popover.hide();  // as a click outside does
    EXPECT_FALSE(button("shortcutsButton")->isActive());
  }
}

}  // namespace
