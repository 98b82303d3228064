// Shots of a generated reference against what it was made of and against
// the ffmpeg command's scene-change filter: lavfi sources joined by hard
// cuts, a dissolve and a fade through black, sampled as the analysis does
// (about two frames a second, at most 192 pixels), the hard cuts then
// placed on their frames.

#include "Engine/StyleReference/ShotDetection.h"

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/Media/MediaProbe.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using StyleReference::Shot;
using StyleReference::Transition;

constexpr double kFps = 25;

// 0–3 s moving test pattern, hard cut at 3 s to colour bars, dissolved
// into a colour pattern over 6–7 s, faded out over 9–10 s, black 10–11 s,
// a dark moving gradient (fixed seed) faded in over 11–12 s, hard cut at
// 15 s to another moving pattern until 18 s.
QString generatedReference() {
  static const QString file = [] {
    const QString f = TestSupport::sandboxRoot() + QStringLiteral("/reference-cuts.mp4");
    const bool made = TestSupport::runFfmpeg(
        {"-f",
         "lavfi",
         "-i",
         "testsrc2=s=320x180:r=25:d=3",
         "-f",
         "lavfi",
         "-i",
         "smptebars=s=320x180:r=25:d=4",
         "-f",
         "lavfi",
         "-i",
         "rgbtestsrc=s=320x180:r=25:d=4",
         "-f",
         "lavfi",
         "-i",
         "color=c=black:s=320x180:r=25:d=1",
         "-f",
         "lavfi",
         "-i",
         "gradients=s=320x180:r=25:d=4:speed=0.01:nb_colors=2:c0=0x000000:c1=0x304060:seed=1",
         "-f",
         "lavfi",
         "-i",
         "testsrc=s=320x180:r=25:d=3",
         "-filter_complex",
         "[0][1]concat=n=2,settb=1/25,setpts=N/25/TB[ab];[2]settb=1/25,setpts=N/25/TB[c];"
         "[ab][c]xfade=transition=fade:duration=1:offset=6[abc];[abc]fade=t=out:st=9:d=1[abcf];"
         "[4]fade=t=in:st=0:d=1[e];[abcf][3][e][5]concat=n=4,format=yuv420p[out]",
         "-map",
         "[out]",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-g",
         "50",
         f});
    return made && QFileInfo(f).size() > 0 ? f : QString();
  }();
  return file;
}

// The scene changes the ffmpeg command's scdet filter reports, in seconds.
QList<double> scdetCuts(const QString& file) {
  QProcess p;
  p.start(TestSupport::ffmpegPath(),
          {"-hide_banner", "-nostats", "-i", file, "-vf", "scdet=threshold=10,metadata=print",
           "-an", "-f", "null", "-"});
  if (!p.waitForFinished(120000)) return {};
  QList<double> cuts;
  static const QRegularExpression time(QStringLiteral("lavfi\\.scd\\.time=([0-9.]+)"));
  auto it = time.globalMatch(QString::fromUtf8(p.readAllStandardError()));
  while (it.hasNext()) cuts.append(it.next().captured(1).toDouble());
  return cuts;
}

// What the coarse pass saw beside its frames when it kept the cut windows.
struct Watched {
  QList<double> pictures;  // the times of the pictures it decoded
  int gaps = 0;            // pictures given after a seek, the first included
  int seeks = 0;
};

// The coarse pass: n = 2 frames a second (4…900), frame i asked at
// (i + 0.5) × duration / n, each measured at the time of the picture shown.
// With `windows`, as the analysis makes it: every picture decoded goes to
// them, and so does each coarse frame's change.
QList<Measure::FrameMeasurement> coarseFrames(const QString& file, double duration,
                                              StyleReference::CutWindows* windows = nullptr,
                                              Watched* watched = nullptr) {
  const int n = std::clamp(int(duration * 2), 4, 900);
  FrameGrabber::Options options;
  options.maxSide = 192;
  if (windows) {
    options.everyPicture = [&](const FrameGrabber::Passing& p) {
      windows->picture(p.picture.seconds, p.picture.image, p.follows);
      if (!watched) return;
      watched->pictures.append(p.picture.seconds);
      if (!p.follows) ++watched->gaps;
    };
    options.everyPictureSide = StyleReference::kRefineThumbnail;
    options.decodeOnThrough = 2 * StyleReference::kRefineWindow;
  }
  auto grabber = FrameGrabber::open(file, options);
  if (!grabber) return {};
  QList<Measure::FrameMeasurement> frames;
  for (int i = 0; i < n; ++i) {
    auto grab = grabber.value().frame((i + 0.5) * duration / n);
    if (!grab) continue;
    Measure::FrameMeasurement m = Measure::frame(grab.value().image, grab.value().seconds);
    m.timeSeconds = grab.value().seconds;
    frames.append(m);
    if (windows && frames.size() >= 2)
      windows->coarse(grab.value().seconds,
                      StyleReference::distance(frames[frames.size() - 2], frames.last()));
  }
  if (watched) watched->seeks = grabber.value().seekCount();
  return frames;
}

TEST(ReferenceCuts, FindsEveryCutTheWayItWasMade) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString file = generatedReference();
  ASSERT_FALSE(file.isEmpty());
  const auto info = MediaProbe::probe(file);
  ASSERT_TRUE(info.ok());
  const double duration = info.value().duration;
  ASSERT_NEAR(duration, 18.0, 0.05);

  const QList<Measure::FrameMeasurement> frames = coarseFrames(file, duration);
  ASSERT_EQ(frames.size(), 36);
  const QList<Shot> coarse = StyleReference::detectShots(frames, duration);
  const QList<Shot> shots =
      StyleReference::refine(coarse, AssetCache::asset(QUrl::fromLocalFile(file)), duration);
  ASSERT_EQ(shots.size(), coarse.size());

  auto describe = [&] {
    std::string text;
    for (const Shot& s : shots)
      text += std::to_string(s.startSeconds) + " " +
              (s.transition == Transition::cut        ? "cut"
               : s.transition == Transition::dissolve ? "dissolve"
                                                      : "fade") +
              (s.frameExact ? " exact" : "") + "\n";
    return text;
  };
  SCOPED_TRACE(describe());

  // Every shot starts at a join; the hard cuts on their very frame.
  auto startingNear = [&](double from, double to) -> const Shot* {
    for (const Shot& s : shots)
      if (s.startSeconds >= from - 1e-9 && s.startSeconds <= to + 1e-9) return &s;
    return nullptr;
  };
  for (double cut : {3.0, 15.0}) {
    SCOPED_TRACE(cut);
    const Shot* s = startingNear(cut - 0.5, cut + 0.5);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transition, Transition::cut);
    EXPECT_EQ(s->frameExact, true);
    EXPECT_NEAR(s->startSeconds, cut, 0.5 / kFps);
  }
  const Shot* dissolve = startingNear(5.5, 7.5);
  ASSERT_TRUE(dissolve);
  EXPECT_EQ(dissolve->transition, Transition::dissolve);
  ASSERT_TRUE(dissolve->transitionSeconds);
  EXPECT_GE(*dissolve->transitionSeconds, 0.5);
  EXPECT_LE(*dissolve->transitionSeconds, 2.0);
  // Into the black the picture dissolves away; out of it, black on both
  // sides of the boundary: the fade.
  const Shot* fade = startingNear(10.0, 12.0);
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->transition, Transition::fade);
  EXPECT_FALSE(fade->transitionSeconds);
  for (const Shot& s : shots) {
    const double t = s.startSeconds;
    const bool atJoin = t < 1.0 || std::abs(t - 3) < 0.5 / kFps || (t >= 5.5 && t <= 7.5) ||
                        (t >= 9.0 && t <= 12.5) || std::abs(t - 15) < 0.5 / kFps;
    EXPECT_TRUE(atJoin) << "a shot starting at " << t;
  }

  // Every cut the peer reports is one of ours, to the frame.
  const QList<double> peer = scdetCuts(file);
  ASSERT_FALSE(peer.isEmpty());
  for (double t : peer) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(startingNear(t - 0.5 / kFps, t + 0.5 / kFps)) << "scdet's cut is missing";
  }
}

// The refinement takes its thumbnails from the coarse pass: the pass
// decodes every picture once (through the keyframes every 2 s, never
// seeking past one) and the cuts land on the same frames as when each
// window is read from the file again, without the file being opened.
TEST(ReferenceCuts, CutsArePlacedFromTheCoarsePassWithoutReadingAgain) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString file = generatedReference();
  ASSERT_FALSE(file.isEmpty());
  const auto info = MediaProbe::probe(file);
  ASSERT_TRUE(info.ok());
  const double duration = info.value().duration;
  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(file));

  StyleReference::CutWindows windows(kFps);
  Watched watched;
  const QList<Measure::FrameMeasurement> frames = coarseFrames(file, duration, &windows, &watched);
  ASSERT_EQ(frames.size(), 36);
  EXPECT_EQ(watched.seeks, 1);
  EXPECT_EQ(watched.gaps, 1);
  // Every picture from the first to the last coarse frame's, one after another.
  ASSERT_GE(watched.pictures.size(), 17.75 * kFps);
  for (qsizetype i = 0; i < watched.pictures.size(); ++i)
    ASSERT_NEAR(watched.pictures[i], i / kFps, 1e-6) << i;

  const QList<Shot> coarse = StyleReference::detectShots(frames, duration);
  StyleReference::RefineReading fromPass, again, onlyFile;
  const QList<Shot> passed =
      StyleReference::refine(coarse, asset, duration, {}, &windows, &fromPass);
  // Nothing kept: every window is read from the file, as before.
  const StyleReference::CutWindows none(kFps);
  const QList<Shot> reread = StyleReference::refine(coarse, asset, duration, {}, &none, &again);
  const QList<Shot> file0 = StyleReference::refine(coarse, asset, duration, {}, nullptr, &onlyFile);

  EXPECT_FALSE(fromPass.fileOpened);
  EXPECT_EQ(fromPass.fromFile, 0);
  EXPECT_GT(fromPass.fromPass, 2 * kFps) << "two cuts' windows of a second";
  EXPECT_TRUE(again.fileOpened);
  EXPECT_EQ(again.fromPass, 0);
  EXPECT_EQ(again.fromFile, onlyFile.fromFile);

  ASSERT_EQ(passed.size(), file0.size());
  ASSERT_EQ(reread.size(), file0.size());
  int exact = 0;
  for (qsizetype i = 0; i < file0.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(passed[i].startSeconds, file0[i].startSeconds);
    EXPECT_EQ(passed[i].frameExact, file0[i].frameExact);
    EXPECT_EQ(passed[i].durationSeconds, file0[i].durationSeconds);
    EXPECT_EQ(reread[i].startSeconds, file0[i].startSeconds);
    if (passed[i].frameExact) ++exact;
  }
  EXPECT_EQ(exact, 2);
  for (double cut : {3.0, 15.0})
    EXPECT_TRUE(std::any_of(
        passed.begin(), passed.end(),
        [&](const Shot& s) { return s.frameExact && std::abs(s.startSeconds - cut) < 0.5 / kFps; }))
        << "the cut at " << cut;
}

}  // namespace
