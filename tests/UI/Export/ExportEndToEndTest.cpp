// Exporting the benchmark timeline from the sheet: three 1080p30 H.264
// clips made with the ffmpeg command, a 1 s dissolve and a title over the
// middle, exported through the export button and its sheet with the
// application's one exporter, the button showing progress while it runs.

#include "UI/Export/ExportButton.h"

#include "ExportFixture.h"

#include "Engine/Edit/TextCreate.h"
#include "Platform/Media/ExportProbe.h"

namespace {

using namespace ExportTest;

TEST_F(ExportViews, ExportsTheBenchmarkTimelineFromTheSheet) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg command";
  const QString media = folder("media");
  ProjectState doc;
  doc.name = QStringLiteral("Benchmark");
  const char* colours[] = {"red", "green", "blue"};
  for (int i = 0; i < 3; ++i) {
    const QString file = media + QStringLiteral("/clip%1.mp4").arg(i);
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i",
         QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=4,hue=h=%1").arg(i * 120), "-f",
         "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-shortest", file}))
        << colours[i];
    VideoClip clip = video(i * 4.0, 4);
    clip.name = QString::fromLatin1(colours[i]);
    clip.sourceURL = QUrl::fromLocalFile(file);
    doc.clips.append(clip);
  }
  Transition dissolve;
  dissolve.track = 0;
  dissolve.time = 4;
  dissolve.duration = 1;
  doc.transitions.append(dissolve);
  doc.motions.append(*TextCreate::titleClip(QStringLiteral("Benchmark"), 5, doc));
  store.load(doc);

  const QString out = folder("exports");
  defaults.setString(DestinationPicker::kExportDirKey, out);
  auto* button = new ExportButton({store, exporter, defaults, {}, [](const QString&) {}}, &window);
  button->show();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  QTest::mouseClick(button->sheet()->exportButton(), Qt::LeftButton);

  QStringList faces;
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        if (button->isExportingFace()) faces << button->labelText();
        return !exporter.isExporting() && !faces.isEmpty();
      },
      300000));
  EXPECT_FALSE(exporter.lastError()) << exporter.lastError().value_or(QString()).toStdString();
  EXPECT_EQ(button->alert(), nullptr);
  EXPECT_TRUE(faces.first().endsWith(QStringLiteral("% Stop")));
  const QString file = out + QStringLiteral("/Benchmark.mp4");
  ASSERT_TRUE(QFileInfo::exists(file));
  ASSERT_EQ(exporter.lastOutputURL(), QUrl::fromLocalFile(file));
  // The export probe passes it: every frame decodes, 12 s at 30 fps with
  // sound.
  const ExportProbe::Report report = ExportProbe::probeNow(file);
  EXPECT_TRUE(report.decodeOK) << report.decodeError.value_or(QString()).toStdString();
  EXPECT_NEAR(report.durationSeconds, 12.0, 0.05);
  EXPECT_EQ(report.framesDecoded, 360);
  EXPECT_EQ(report.width, 1920);
  EXPECT_EQ(report.height, 1080);
  EXPECT_EQ(report.videoCodec, QStringLiteral("avc1"));
  ASSERT_TRUE(report.audio.has_value());
  EXPECT_GT(report.audio->peakDbfs, -30);
}

}  // namespace
