// A clip's grade reaches the exported movie: camera log input, exposure and
// a built-in look, measured in the decoded export.

#include "Engine/Effects/ColorGrade.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Export/Exporter.h"
#include "Platform/Media/ExportProbe.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>

#include <cmath>

namespace {

TEST(GradedExport, TheExportShowsTheClipsGrade) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  CubeLUT::registerBuiltIns();
  const QDir dir(TestSupport::sandboxRoot());
  // A flat S-Log3 mid grey (code 420 of 1023, 8-bit 105).
  const QString clip = dir.filePath(QStringLiteral("log-grey.mp4"));
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x696969:s=160x90:r=30:d=1",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                      "-pix_fmt", "yuv420p", clip}));
  GradeSettings g;
  g.input = CameraLog::slog3;
  g.exposure = 0.5;
  g.lutName = QStringLiteral("Warm Film");

  ProjectState s;
  s.ratio = CanvasRatio::square;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(clip);
  c.sourceDuration = 1;
  c.setPrimaryGrade(g);
  s.clips.append(c);

  const QUrl to = QUrl::fromLocalFile(dir.filePath(QStringLiteral("graded.mp4")));
  Exporter exporter;
  QCoro::waitFor(
      exporter.exportProject(s, Exporter::Format::mp4H264, Exporter::Resolution::hd720, to));
  ASSERT_FALSE(exporter.lastError());
  const ExportProbe::Report report = ExportProbe::probeNow(to.toLocalFile());
  ASSERT_TRUE(report.decodeOK) << report.decodeError.value_or(QString()).toStdString();
  EXPECT_EQ(report.framesDecoded, 30);

  const QByteArray rgb =
      MediaFiles::decode(to.toLocalFile(), {.filter = "crop=8:8,scale=1:1", .frames = 1});
  ASSERT_EQ(rgb.size(), 3);

  Pixels::FloatImage want(1, 1);
  for (auto& plane : want.rgb) plane[0] = 105 / 255.0f;
  ColorGrade::apply(g, want);
  int furthest = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int expected = int(std::lround(want.rgb[size_t(ch)][0] * 255));
    furthest = std::max(furthest, std::abs(expected - 105));
    EXPECT_NEAR(uchar(rgb.at(ch)), expected, 4) << "channel " << ch;
  }
  EXPECT_GT(furthest, 20) << "the grade must visibly change the grey";
}

}  // namespace
