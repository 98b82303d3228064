#include "UI/Shell/CanvasColumn.h"

#include "UI/Common/ColumnSlot.h"
#include "UI/Export/ExportButton.h"
#include "UI/Shell/EditorView.h"

#include "ShellFixture.h"

#include <QAbstractButton>
#include <QDir>

namespace {

struct ExportProgressTest : ShellFixture {};

// A minute of a small test picture, made once.
QString longClip() {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("minute.mp4"));
  if (QFile::exists(path)) return path;
  const bool made = TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=60",
                                            "-c:v", "libx264", "-preset", "ultrafast", path});
  return made ? path : QString();
}

// While an export runs the header holds one stop control, the export
// button's "N% Stop": the progress group beside it has no stop of its own.
TEST_F(ExportProgressTest, TheHeaderShowsAnExportAndStopsIt) {
  const QString clip = longClip();
  ASSERT_FALSE(clip.isEmpty());
  defaults.setBool(RootView::kOnboardedKey, true);
  RootView& shown = show();
  ui->setHasEnteredEditor(true);
  CanvasColumn* canvas = shown.editor()->canvas();
  auto* exportButton = new ExportButton({store, exporter, defaults});
  canvas->exportButtonSlot()->setContent(exportButton);
  canvas->followExporter(exporter);
  EXPECT_FALSE(canvas->exportProgress()->isVisible());

  ProjectState state;
  state.ratio = CanvasRatio::square;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(clip);
  c.sourceDuration = 60;
  state.clips.append(c);
  const QString out = root.filePath(QStringLiteral("stopped.mp4"));
  std::optional<ExportOutcome> outcome;
  // The lambda outlives its coroutine: the coroutine reads its captures
  // through the lambda after the first await.
  const auto run = [&]() -> QCoro::Task<> {
    auto running = exporter.exportProject(state, Exporter::Format::mp4H264,
                                          Exporter::Resolution::hd720, QUrl::fromLocalFile(out));
    outcome = co_await running;
  };
  auto job = run();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return canvas->exportProgress()->isVisible(); }));
  EXPECT_TRUE(exporter.isExporting());
  EXPECT_TRUE(canvas->exportProgress()->findChildren<QAbstractButton*>().isEmpty())
      << "a second stop control beside the export button";
  int stops = 0;
  for (QAbstractButton* b : canvas->header()->findChildren<QAbstractButton*>())
    if (b->toolTip() == QStringLiteral("Stop this export")) ++stops;
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(exportButton->labelText().endsWith(QStringLiteral("% Stop")));
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }, 20000));
  EXPECT_EQ(outcome->status, ExportOutcome::Status::cancelled);
  EXPECT_FALSE(canvas->exportProgress()->isVisible());
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
