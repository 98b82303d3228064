// In the real window the playhead comes to rest on the project's frame
// grid, and the cuts and titles made at it start on a frame: a click on the
// ruler, a typed time, J then K, the arrow keys' frame steps, T and
// Ctrl+Shift+K, at 24, 25, 29.97 and 30 frames per second. The canvas
// then shows, at the playhead, the frame the export writes under the same
// index, and a title made there is in that frame and not in the one before.
// Space at an end between frames, where a stop lands, plays from the start.

#include "AppInEditor.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/UserDefaults.h"
#include "UI/Timeline/TimecodePill.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineStripView.h"
#include "UI/Timeline/TimelineToolbar.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QScreen>

#include <functional>
#include <utility>

namespace {

struct PlayheadFrameGrid : ::testing::Test {
  // Past the first-run introduction: on a real display it covers the
  // window, holds the keyboard from its question on, and the editor's keys
  // are off while it presents.
  const bool onboarded = [] {
    UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
    return true;
  }();
  AppInEditor fixture;
  std::shared_ptr<double> uptime = std::make_shared<double>(5000);

  void SetUp() override {
    KeyBindingsStore::shared().setPreset(ShortcutPreset::qor);
    ASSERT_TRUE(fixture.show());
    QApplication::setActiveWindow(&fixture.window());
    fixture.window().activateWindow();  // an X screen without a window manager needs the ask
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window()));
    PlaybackControllerTestPeer::useUptime(player(), uptime);
    fixture.app.uiState()->setPixelsPerSecond(100);
  }

  PlaybackController& player() { return fixture.app.playback(); }
  ProjectStore& store() { return fixture.app.store(); }
  TimelineStripView& strip() { return *fixture.window().findChild<TimelineStripView*>(); }

  // A 12-second clip from 0 at `rate`, the playhead at 0.
  void load(double rate) {
    ProjectState doc;
    VideoClip clip;
    clip.name = QStringLiteral("Harbour at dusk");
    clip.sourceDuration = 12;
    doc.clips = {clip};
    doc.frameRate = rate;
    store().load(doc);
    player().seek(0);
    QCoreApplication::processEvents();
  }

  // A key as the window gets it, active and with nothing focused in it. On
  // the offscreen platform the time pill's popover leaves no window active
  // when it closes; activating the window again puts the focus on its first
  // focusable widget (a header button). Neither may depend on when the
  // window system's events come in.
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    MainWindow& window = fixture.window();
    if (!window.isActiveWindow()) {
      window.activateWindow();
      QApplication::setActiveWindow(&window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    if (QWidget* focus = window.focusWidget()) focus->clearFocus();
    ASSERT_EQ(window.focusWidget(), nullptr);
    QTest::keyClick(&window, Qt::Key(key), mods);
  }

  // J from (the frame nearest) `from`, K `after` seconds later: where the
  // picture stood.
  double jThenK(double from, double after) {
    player().seek(from);
    const double started = player().currentTime();
    press(Qt::Key_J);
    *uptime += after;
    press(Qt::Key_K);
    return started - after;
  }
};

TEST_F(PlayheadFrameGrid, RestsAndEditsAtThePlayheadLandOnFramesAtEachRate) {
  struct Gesture {
    const char* name;
    // Runs the gesture; answers the frame the playhead must rest on.
    std::function<qint64(PlayheadFrameGrid&, const FrameGrid&)> run;
  };
  const Gesture gestures[] = {
      {"a click on the ruler",
       [](PlayheadFrameGrid& f, const FrameGrid& grid) {
         TimelineBody& body = f.strip().body();
         const double pps = body.metrics().pps;
         const QPoint at(int(std::lround(2.137 * pps - body.toRuler(QPointF(0, 0)).x())), 8);
         QTest::mouseClick(&body, Qt::LeftButton, {}, at);
         return grid.nearestFrame(body.toRuler(at).x() / pps);
       }},
      {"a typed 0:02:02",
       [](PlayheadFrameGrid& f, const FrameGrid& grid) {
         TimecodePill& pill = f.strip().toolbar().timecodePill();
         QTest::mouseClick(&pill, Qt::LeftButton);
         EXPECT_TRUE(pill.field());
         if (!pill.field()) return qint64(-1);
         pill.field()->setText(QStringLiteral("0:02:02"));
         QTest::keyClick(pill.field(), Qt::Key_Return);
         return grid.nearestFrame(2 + 2 / 30.0);
       }},
      {"J, then K 0.4175 s later",
       [](PlayheadFrameGrid& f, const FrameGrid& grid) {
         return grid.nearestFrame(f.jThenK(9, 0.4175));
       }},
      {"a frame step forward after J and K",
       [](PlayheadFrameGrid& f, const FrameGrid& grid) {
         const qint64 stopped = grid.nearestFrame(f.jThenK(9, 0.4175));
         f.press(Qt::Key_Right);
         return stopped + 1;
       }},
      {"a frame step back after a seek between frames",
       [](PlayheadFrameGrid& f, const FrameGrid& grid) {
         f.player().seek(5.013);
         f.press(Qt::Key_Left);
         return grid.nearestFrame(5.013) - 1;
       }},
  };
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    const FrameGrid grid = FrameGrid::of(rate);
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(::testing::Message() << rate << " fps, " << g.name);
      load(rate);
      const qint64 frame = g.run(*this, grid);
      ASSERT_FALSE(player().isPlaying());
      EXPECT_EQ(player().currentTime(), grid.seconds(frame));
      // The canvas, paused there, composes the export's frame of that index.
      const PreviewEngine::Tick shown =
          PreviewEngine::frameAt(*player().previewClock().override(), 0, rate);
      EXPECT_EQ(shown.index, frame);
      EXPECT_EQ(shown.seconds, MediaTime::make(frame * grid.value, grid.timescale).seconds());
    }
  }
}

TEST_F(PlayheadFrameGrid, TitlesAndCutsAtThePlayheadStartOnTheFrameTheCanvasShows) {
  struct Edit {
    const char* name;
    bool whilePlaying;  // the key comes while J still runs, between frames
    int key;
    Qt::KeyboardModifiers mods;
  };
  const Edit edits[] = {
      {"T after J and K", false, Qt::Key_T, Qt::NoModifier},
      {"Ctrl+Shift+K after J and K", false, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier},
      {"T while J runs", true, Qt::Key_T, Qt::NoModifier},
      {"Ctrl+Shift+K while J runs", true, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier},
  };
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    const FrameGrid grid = FrameGrid::of(rate);
    for (const Edit& e : edits) {
      SCOPED_TRACE(::testing::Message() << rate << " fps, " << e.name);
      load(rate);
      double at = 0;
      if (e.whilePlaying) {
        player().seek(9);
        at = player().currentTime() - 0.4175;
        press(Qt::Key_J);
        *uptime += 0.4175;
        PlaybackControllerTestPeer::tick(player());  // the ticker publishes the running clock
        ASSERT_TRUE(player().isPlaying());
        ASSERT_NEAR(player().currentTime(), at, 1e-9);
      } else {
        at = jThenK(9, 0.4175);
      }
      const qint64 frame = grid.nearestFrame(at);
      press(e.key, e.mods);
      if (player().isPlaying()) press(Qt::Key_K);

      const ProjectState& s = store().state();
      double start = -1;
      if (e.key == Qt::Key_T) {
        ASSERT_EQ(s.motions.size(), 1);
        start = s.motions.at(0).timelineStart;
      } else {
        ASSERT_EQ(s.clips.size(), 2);
        start = s.clips.at(1).timelineStart;
        EXPECT_DOUBLE_EQ(s.clips.at(0).sourceDuration, start);
      }
      EXPECT_EQ(start, grid.seconds(frame));
      // Export frame `frame` is the first to hold the new item, and with the
      // playhead parked on it the canvas composes that very frame.
      EXPECT_LE(start, MediaTime::make(frame * grid.value, grid.timescale).seconds());
      EXPECT_GT(start, MediaTime::make((frame - 1) * grid.value, grid.timescale).seconds());
      player().seek(start);
      const PreviewEngine::Tick shown = PreviewEngine::frameAt(player().currentTime(), 0, rate);
      EXPECT_EQ(shown.index, frame);
      EXPECT_EQ(shown.seconds, start);
    }
  }
}

}  // namespace

// A picture of the real window after J, K and T on a 24 fps project, saved
// as <build>/tests/screenshots/playhead-title-24fps.png (a grab of the X
// screen under Xvfb, else of what Qt drew): the playhead stands on the
// title's first frame and the canvas shows the title.
// Space plays a programme whose end falls between frames through to its
// end, where the playhead stops on the frame nearest the end, up to half a
// frame before it; Space there plays again from the start, not the sliver
// that is left.
TEST_F(PlayheadFrameGrid, SpaceAtAnEndBetweenFramesPlaysAgainFromTheStart) {
  for (const auto& [rate, endFrames] : {std::pair{24.0, 240.45}, std::pair{29.97, 300.4998}}) {
    SCOPED_TRACE(rate);
    const FrameGrid grid = FrameGrid::of(rate);
    const double end = endFrames * grid.seconds(1);
    ProjectState doc;
    VideoClip clip;
    clip.sourceDuration = end;
    doc.clips = {clip};
    doc.frameRate = rate;
    store().load(doc);
    ASSERT_EQ(player().duration(), end);
    player().seek(end - 1);
    press(Qt::Key_Space);
    ASSERT_TRUE(player().isPlaying());
    *uptime += 2;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player().isPlaying(); }));
    ASSERT_EQ(player().currentTime(), grid.snap(end));
    ASSERT_GT(end - player().currentTime(), 1.0 / 60) << "the stop lands short of the end";

    press(Qt::Key_Space);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(player().currentTime(), 0);
    press(Qt::Key_Space);
    EXPECT_FALSE(player().isPlaying());
  }
}

TEST_F(PlayheadFrameGrid, ScreenshotOfATitleAddedAfterJAndK) {
  const QString still = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("dusk.png"));
  QImage picture(320, 180, QImage::Format_RGB32);
  picture.fill(QColor(40, 70, 110));
  ASSERT_TRUE(picture.save(still));
  ProjectState doc;
  VideoClip clip;
  clip.name = QStringLiteral("Harbour at dusk");
  clip.sourceURL = QUrl::fromLocalFile(still);
  clip.sourceDuration = 12;
  doc.clips = {clip};
  doc.frameRate = 24;
  store().load(doc);
  fixture.app.uiState()->setPixelsPerSecond(40);  // the playhead and the title in view
  jThenK(9, 0.4175);
  press(Qt::Key_T);
  ASSERT_EQ(store().state().motions.size(), 1);
  EXPECT_EQ(store().state().motions.at(0).timelineStart, player().currentTime());
  QTest::qWait(500);  // the preview's render thread presents the frame

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QApplication::processEvents();
  QPixmap shot = fixture.window().screen()->grabWindow(0);
  if (shot.isNull()) shot = fixture.window().grab();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/playhead-title-24fps.png")));
}
