// The benchmark timeline through the export pipeline: three H.264 clips, a
// 1 s dissolve and a title over the last 3 s. The file must have every
// frame and the right length, and outside the title match what the ffmpeg
// command renders for the same cut and dissolve (PSNR of at least 38 dB).

#include "bench/support/ExportTimeline.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "Platform/Media/ExportProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

const QSize kSize(1280, 720);

QString clip(const QString& name, const QString& source, double seconds) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(name);
  if (QFile::exists(path)) return path;
  const bool ok =
      TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                              QStringLiteral("%1=s=%2x%3:r=30:d=%4")
                                  .arg(source)
                                  .arg(kSize.width())
                                  .arg(kSize.height())
                                  .arg(seconds),
                              "-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", path});
  return ok ? path : QString();
}

// The PSNR filter's average over the first `frames` frames of both files.
std::optional<double> psnr(const QString& a, const QString& b, int frames) {
  QProcess p;
  const QString trim = QStringLiteral("trim=end_frame=%1,setpts=PTS-STARTPTS").arg(frames);
  p.start(TestSupport::ffmpegPath(),
          {"-hide_banner", "-nostats", "-i", a, "-i", b, "-filter_complex",
           "[0:v]" + trim + "[a];[1:v]" + trim + "[b];[a][b]psnr", "-f", "null", "-"});
  if (!p.waitForFinished(300000) || p.exitCode() != 0) return std::nullopt;
  const auto m = QRegularExpression(QStringLiteral("average:([0-9.]+|inf)"))
                     .match(QString::fromUtf8(p.readAllStandardError()));
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1) == "inf" ? 99.0 : m.captured(1).toDouble();
}

TEST(ExportPipeline, BenchmarkTimelineMatchesTheFfmpegRender) {
  const QString a = clip("a.mp4", "testsrc", 3);
  const QString b = clip("b.mp4", "testsrc2", 3);
  const QString c = clip("c.mp4", "smptehdbars", 2);
  ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());

  // The build lays the dissolve itself.
  const ProjectState state = ExportTimeline::document(a, b, c);
  CompositionBuilder::Built built = QCoro::waitFor(CompositionBuilder::build(state, {true, true}));
  ASSERT_TRUE(built.composition);
  // Three clips, the title, and the two halves of the dissolve as layers of
  // their own.
  ASSERT_EQ(built.layers.size(), 6);
  ExportJobInput input;
  input.path = QDir(TestSupport::sandboxRoot()).filePath("ours.mp4");
  input.settings.container = MovieContainer::mp4;
  input.settings.video = MovieVideoSettings{};
  input.settings.video->preset = QStringLiteral("medium");
  input.settings.video->crf = 16;
  input.settings.video->threads = 0;
  input.composition = built.composition;
  input.video = CompositionBuilder::makeVideoComposition(built.layers, state, kSize, true);
  ASSERT_TRUE(input.video);
  input.start = 0;
  input.end = 7;
  ExportControl control;
  const auto failure = ExportJob::run(input, control);
  ASSERT_FALSE(failure) << failure->toStdString();
  EXPECT_EQ(control.done, 210);

  const ExportProbe::Report r = ExportProbe::probeNow(input.path);
  EXPECT_TRUE(r.decodeOK);
  EXPECT_EQ(r.framesDecoded, 210);
  EXPECT_DOUBLE_EQ(r.durationSeconds, 7.0);
  EXPECT_EQ(r.width, kSize.width());
  EXPECT_EQ(r.height, kSize.height());

  const QString reference = QDir(TestSupport::sandboxRoot()).filePath("reference.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-i", a, "-i", b, "-i", c, "-filter_complex",
       "[0:v][1:v]xfade=transition=fade:duration=1:offset=2[ab];[ab][2:v]concat=n=2:v=1:a=0[v]",
       "-map", "[v]", "-c:v", "libx264", "-crf", "16", reference}));
  // Frames 0–119 are the 4 s before the title.
  const auto db = psnr(input.path, reference, 120);
  ASSERT_TRUE(db);
  EXPECT_GE(*db, 38.0);
}

}  // namespace
