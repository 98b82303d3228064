// Clip colour sampling: the moments a clip is read at, the reads merged per
// clip, failures skipped, and many clips read three at a time.

#include "Engine/Color/ClipColourTestSupport.h"
#include "Engine/Project/ProjectStore.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace ClipColourTest;

VideoClip clipAt(double start, double length, qint64 track = 0, double speed = 1) {
  VideoClip c = RecordBuilders::videoClip(start, length, track, {}, {});
  c.speed = speed;
  return c;
}

TEST(ClipColour, SampleTimesAvoidCoveredMoments) {
  // The read clip runs 10–20 s on V1 (fractions 25, 50, 75, 10, 40, 60, 90 %
  // are 12.5, 15, 17.5, 11, 14, 16, 19 s).
  struct Case {
    const char* name;
    QList<VideoClip> others;
    QSet<qint64> disabled;
    QList<double> times;
  };
  const Case cases[] = {
      {"nothing above", {}, {}, {12.5, 15, 17.5}},
      {"the middle covered above", {clipAt(14.5, 1, 1)}, {}, {12.5, 17.5, 11}},
      {"covered on a disabled track", {clipAt(14.5, 1, 1)}, {1}, {12.5, 15, 17.5}},
      {"covered on a lower track", {clipAt(0, 30, 0)}, {}, {12.5, 15, 17.5}},
      {"a cover ending at the moment", {clipAt(14, 1, 2)}, {}, {12.5, 15, 17.5}},
      {"a cover starting at the moment", {clipAt(15, 1, 2)}, {}, {12.5, 17.5, 11}},
      {"covered whole", {clipAt(5, 20, 1)}, {}, {12.5, 15, 17.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    VideoClip read = clipAt(10, 10, c.name == std::string("covered on a lower track") ? 1 : 0);
    state.clips.append(read);
    for (const VideoClip& other : c.others) state.clips.append(other);
    state.disabledVideoTracks = c.disabled;
    EXPECT_EQ(ClipColour::sampleTimes(state, read), c.times);
  }
  // Speed: the timeline length is the source over a positive speed, else
  // the source itself.
  ProjectState state;
  EXPECT_EQ(ClipColour::sampleTimes(state, clipAt(0, 8, 0, 2)), (QList<double>{1, 2, 3}));
  EXPECT_EQ(ClipColour::sampleTimes(state, clipAt(0, 8, 0, 0)), (QList<double>{2, 4, 6}));
}

TEST(ClipColour, ReadMergesItsMomentsAndSkipsFailedRenders) {
  ProjectStore store;
  const VideoClip clip = clipAt(0, 4);
  store.mutate([&](ProjectState& s) { s.clips.append(clip); });
  // 1 s and 3 s are grey, 2 s fails to render.
  ClipColour::Services services;
  services.renderer = flatRenderer(
      [](double t) { return std::abs(t - 2) < 1e-9 ? QColor() : QColor(128, 128, 128); });
  const auto read =
      QCoro::waitFor(ClipColour::read(&store, clip, std::nullopt, std::nullopt, services));
  ASSERT_TRUE(read);
  const ColorRead grey = ColorRead::measure(flat(QColor(128, 128, 128)));
  EXPECT_EQ(*read, ColorRead::combine({grey, grey}));

  services.renderer = flatRenderer([](double) { return QColor(); });
  EXPECT_FALSE(
      QCoro::waitFor(ClipColour::read(&store, clip, std::nullopt, std::nullopt, services)));
  const auto none = QCoro::waitFor(ClipColour::readAll(&store, {clip}, std::nullopt, services));
  EXPECT_TRUE(none.isEmpty());
}

TEST(ClipColour, SubjectReadsUseTheMatteWhenOneIsHeld) {
  ProjectStore store;
  VideoClip clip = clipAt(10, 4);
  clip.sourceStart = 100;
  clip.speed = 0;  // plays at 1, as on the timeline: mattes are looked up at that rate
  store.mutate([&](ProjectState& s) { s.clips.append(clip); });
  // Left half red, right half blue; the matte selects the left half.
  ClipColour::Services services;
  services.renderer = [](const ProjectState&, double t, double) {
    QImage image = flat(QColor(0, 0, 255));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width() / 2; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    return FrameCapture::Rendered{image, t};
  };
  QList<double> asked;
  services.matte = [&](const QUrl&, double sourceSeconds, const SubjectMaskMode&) {
    asked.append(sourceSeconds);
    QImage matte = flat(Qt::black);
    for (int y = 0; y < matte.height(); ++y)
      for (int x = 0; x < matte.width() / 2; ++x) matte.setPixelColor(x, y, Qt::white);
    return matte;
  };
  const auto none =
      QCoro::waitFor(ClipColour::read(&store, clip, std::nullopt, std::nullopt, services));
  EXPECT_TRUE(asked.isEmpty()) << "no subject, no matte";
  const auto subject = QCoro::waitFor(
      ClipColour::read(&store, clip, SubjectMaskMode::person(), std::nullopt, services));
  ASSERT_TRUE(none && subject);
  ASSERT_EQ(asked.size(), 3);
  EXPECT_NEAR(asked.at(0), 101, 1e-9);
  EXPECT_NEAR(asked.at(1), 102, 1e-9);
  EXPECT_NEAR(asked.at(2), 103, 1e-9);
  EXPECT_EQ(subject->hues, QStringList{"red"});
  EXPECT_NE(none->hues, subject->hues);

  // No matte held: the whole frame.
  services.matte = ClipColour::leastMatteLookup();
  EXPECT_EQ(QCoro::waitFor(
                ClipColour::read(&store, clip, SubjectMaskMode::person(), std::nullopt, services)),
            none);
}

TEST(ClipColour, ManyClipsAreReadThreeAtATime) {
  ProjectStore store;
  QList<VideoClip> clips;
  for (int i = 0; i < 7; ++i) clips.append(clipAt(i * 10, 10));
  store.mutate([&](ProjectState& s) {
    for (const VideoClip& c : clips) s.clips.append(c);
  });
  // Every render is logged as (clip, start) and (clip, end) and takes a
  // little while, so a batch that did not wait would interleave.
  QMutex lock;
  QList<std::pair<int, bool>> events;
  ClipColour::Services services;
  services.renderer = [&](const ProjectState&, double t, double) {
    const int clip = int(t / 10);
    {
      QMutexLocker hold(&lock);
      events.append({clip, true});
    }
    QThread::msleep(15);
    {
      QMutexLocker hold(&lock);
      events.append({clip, false});
    }
    return FrameCapture::Rendered{flat(QColor(60, 60, 60)), t};
  };
  const auto reads = QCoro::waitFor(ClipColour::readAll(&store, clips, std::nullopt, services));
  EXPECT_EQ(reads.size(), 7);
  ASSERT_EQ(events.size(), 7 * 3 * 2);
  const auto batchOf = [](int clip) { return clip / 3; };
  int ended = 0;
  int running = 0;
  int most = 0;
  for (const auto& [clip, starts] : events) {
    if (starts) {
      // A batch of three clips makes nine renders: each start comes after
      // every render of the batches before it ended.
      EXPECT_GE(ended, 9 * batchOf(clip))
          << "clip " << clip << " started before the batch before it ended";
      ++running;
      most = std::max(most, running);
    } else {
      --running;
      ++ended;
    }
  }
  EXPECT_GT(most, 1) << "a batch's clips render side by side";
  EXPECT_LE(most, 3);
  EXPECT_TRUE(QCoro::waitFor(ClipColour::readAll(&store, {}, std::nullopt, services)).isEmpty());
}

}  // namespace
