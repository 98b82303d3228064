// The benchmark timeline through the export pipeline: three H.264 clips, a
// 1 s dissolve and a title over the last 3 s. The file must have every
// frame and the right length, and match frame by frame what the ffmpeg
// command renders for the same cut, dissolve and title (at least 40 dB
// each; the title frames outside the text's band, whose glyph edges are
// the text renderer's own). The clips carry out-of-range chroma
// (smptehdbars' -I and +Q bars), which a mix through 8-bit RGB clips.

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

// The lowest PSNR of frames [first, last) of a against b, and its frame;
// from `masked` on, the middle `band` rows are blacked out in both.
struct Lowest {
  double db = 0;
  int frame = -1;
};
std::optional<Lowest> lowestPsnr(const QString& a, const QString& b, int first, int last,
                                 int masked, int band) {
  const QString stats = QDir(TestSupport::sandboxRoot()).filePath("psnr.log");
  const QString mask =
      QStringLiteral("drawbox=x=0:y=ih/2-%1:w=iw:h=%2:color=black:t=fill:enable='gte(n,%3)'")
          .arg(band / 2)
          .arg(band)
          .arg(masked);
  QProcess p;
  p.start(TestSupport::ffmpegPath(),
          {"-hide_banner", "-nostats", "-loglevel", "error", "-i", a, "-i", b, "-lavfi",
           "[0:v]" + mask + "[a];[1:v]" + mask + "[b];[a][b]psnr=stats_file=" + stats, "-f", "null",
           "-"});
  if (!p.waitForFinished(300000) || p.exitCode() != 0) return std::nullopt;
  QFile file(stats);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QRegularExpression line(QStringLiteral("^n:(\\d+) .*psnr_avg:([0-9.]+|inf)"));
  std::optional<Lowest> lowest;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const auto m = line.match(QString::fromUtf8(raw));
    if (!m.hasMatch()) continue;
    const int frame = m.captured(1).toInt() - 1;
    const double db = m.captured(2) == "inf" ? 99.0 : m.captured(2).toDouble();
    if (frame >= first && frame < last && (!lowest || db < lowest->db)) lowest = Lowest{db, frame};
  }
  return lowest;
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

  // The same cut, dissolve and title (Noto Sans at 96 px a 1080-line
  // frame), in the 4:2:0 pictures we write.
  const QString reference = QDir(TestSupport::sandboxRoot()).filePath("reference.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-i", a, "-i", b, "-i", c, "-filter_complex",
       "[0:v][1:v]xfade=transition=fade:duration=1:offset=2[ab];[ab][2:v]concat=n=2:v=1:a=0,"
       "drawtext=text='The benchmark':fontsize=64:fontcolor=white:x=(w-tw)/2:y=(h-th)/2:"
       "enable='between(t,4,7)',format=yuv420p[v]",
       "-map", "[v]", "-c:v", "libx264", "-crf", "16", reference}));
  struct Stretch {
    const char* name;
    int first;
    int last;
  };
  // Frames 60–89 are the dissolve's, 120–209 the title's.
  const Stretch stretches[] = {{"before the dissolve", 0, 60},
                               {"the dissolve", 60, 90},
                               {"between", 90, 120},
                               {"the title", 120, 210}};
  for (const Stretch& s : stretches) {
    SCOPED_TRACE(s.name);
    const auto lowest = lowestPsnr(input.path, reference, s.first, s.last, 120, 108);
    ASSERT_TRUE(lowest);
    EXPECT_GE(lowest->db, 40.0) << "frame " << lowest->frame;
  }
}

}  // namespace
