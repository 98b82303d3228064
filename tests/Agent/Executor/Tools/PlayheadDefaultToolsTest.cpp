// The tools whose time defaults to the playhead take the frame nearest it,
// also while playback runs and the clock stands between frames: a title,
// a motion clip or a still lands on that frame, and a frame read looks at
// it, as a pause there would.

#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Playback/PlaybackTestPeer.h"
#include "support/RecordBuilders.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace tooltest;

// A 20 s footage clip on V1 whose file exists (empty), a still in the library.
struct PlayheadDefaults {
  QTemporaryDir dir;
  Harness h;
  VideoClip clip;
  MediaAsset still;
  std::shared_ptr<double> uptime = std::make_shared<double>(1000.0);
  QMutex lock;
  QList<double> read;  // the times the frame readers were asked for

  explicit PlayheadDefaults(double rate) {
    const QString path = dir.filePath("walk.mp4");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    clip = RecordBuilders::videoClip(0, 20, 0, QUrl::fromLocalFile(path), "walk");
    still = RecordBuilders::mediaAsset(RecordBuilders::mediaUrl("logo"), 0, true, false, "logo");
    still.isImage = true;
    ProjectState s;
    s.clips = {clip};
    s.library = {still};
    s.frameRate = rate;
    h.load(s);

    h.tools().colour.renderer = [this](const ProjectState&, double t, double) {
      QMutexLocker hold(&lock);
      read.append(t);
      QImage image(16, 9, QImage::Format_RGB32);
      image.fill(Qt::gray);
      return FrameCapture::Rendered{image, t};
    };
    h.tools().subjects.frame = [this](const QUrl&, double source) -> std::optional<QImage> {
      QMutexLocker hold(&lock);
      read.append(source);  // the clip starts at 0 and plays at 1: source = timeline
      return QImage(16, 9, QImage::Format_RGB32);
    };
    h.tools().subjects.detect = [](const QImage&) { return SubjectSegmenter::Detection{}; };
    PlaybackControllerTestPeer::useUptime(h.playback, uptime);
  }

  // Plays from `from` for `seconds` of the clock, still playing.
  void playFor(double from, double seconds) {
    h.playback.seek(from);
    h.playback.togglePlayback();
    *uptime += seconds;
    PlaybackControllerTestPeer::tick(h.playback);
  }

  double lastMotionStart() const {
    const QList<MotionClip>& motions = h.store.state().motions;
    return motions.isEmpty() ? -1 : motions.last().timelineStart;
  }
  double lastRead() {
    QMutexLocker hold(&lock);
    return read.isEmpty() ? -1 : read.last();
  }
};

TEST(PlayheadDefaultTools, TimesThatDefaultToThePlayheadTakeItsNearestFrameWhilePlaying) {
  struct Case {
    const char* name;
    QString tool;
    std::function<QJsonObject(PlayheadDefaults&)> input;
    std::function<double(PlayheadDefaults&)> used;  // the time the call took
  };
  const auto none = [](PlayheadDefaults&) { return QJsonObject{}; };
  const auto placed = [](PlayheadDefaults& f) { return f.lastMotionStart(); };
  const auto looked = [](PlayheadDefaults& f) { return f.lastRead(); };
  const Case cases[] = {
      {"a title", "add_text",
       [](PlayheadDefaults&) {
         return QJsonObject{{"content", "Hello"}};
       },
       placed},
      {"a motion clip from a template", "create_motion_clip",
       [](PlayheadDefaults&) {
         return QJsonObject{{"name", "Card"}, {"template", "lower-third"}, {"text", "Hi"}};
       },
       placed},
      {"a still from the library", "add_media_to_timeline",
       [](PlayheadDefaults& f) {
         return QJsonObject{{"mediaId", idOf(f.still.id)}};
       },
       placed},
      {"a captured frame", "capture_frame", none, looked},
      {"the colour of the frame", "read_color", none, looked},
      {"the subjects of the clip's frame", "detect_subjects",
       [](PlayheadDefaults& f) {
         return QJsonObject{{"clipId", idOf(f.clip.id)}};
       },
       looked},
  };
  // From the frame nearest 8 s, 0.982 s of play leaves the clock between
  // frames: at frame 215.57 at 24 fps, 224.55 at 25, 269.43 at 29.97 and
  // 269.46 at 30.
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    const FrameGrid grid = FrameGrid::of(rate);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << rate << " fps, " << c.name);
      PlayheadDefaults f(rate);
      f.playFor(8, 0.982);
      ASSERT_TRUE(f.h.playback.isPlaying());
      const double clock = f.h.playback.currentTime();
      const double frame = grid.snap(clock);
      ASSERT_GT(std::abs(clock - frame), grid.seconds(1) / 4) << "the clock between frames";
      const QJsonObject r = f.h.run(c.tool, c.input(f));
      ASSERT_FALSE(r.contains("error")) << errorOf(r).toStdString();
      EXPECT_EQ(c.used(f), frame);
      f.h.playback.pause();
    }
  }
}

}  // namespace
