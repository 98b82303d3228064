// Pictures of the export sheet and of the header's export button mid-export,
// saved as <build>/tests/screenshots/export-sheet.png, export-sheet-taken.png
// (a name already taken) and export-button.png.
// Under Xvfb (scripts/screenshot-export.sh) they are grabs of the X screen;
// on the offscreen platform, of what Qt drew.

#include "UI/Export/ExportButton.h"

#include "ExportFixture.h"

#include "Design/QorColors.h"
#include "UI/Export/FormatRow.h"
#include "UI/Export/ResolutionChip.h"

#include <QApplication>
#include <QScreen>

namespace {

using namespace ExportTest;

QString shotsFolder() {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder;
}

// The screen's pixels under `w`, or what Qt drew when the platform has no
// screen to grab (offscreen).
QPixmap shoot(QWidget* w) {
  const QRect frame(w->mapToGlobal(QPoint(0, 0)), w->size());
  QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || shot.size() != w->size() * w->devicePixelRatio()) shot = w->grab();
  return shot;
}

struct ExportScreenshot : ExportViews {
  void SetUp() override {
    ExportViews::SetUp();
    window.setAutoFillBackground(true);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QorColors::bg);
    window.setPalette(dark);
    window.move(0, 0);
  }
};

TEST_F(ExportScreenshot, SheetOverASixteenByNineCut) {
  ProjectState doc;
  doc.name = QStringLiteral("Spring launch");
  doc.clips.append(video(0, 125.9));
  doc.inPoint = 4;
  doc.outPoint = 64;
  store.load(doc);
  defaults.setString(DestinationPicker::kExportDirKey, folder("Videos"));
  defaults.setString(ExportSheet::kFormatKey, QStringLiteral("mp4-hevc"));
  defaults.setString(ExportSheet::kResolutionKey, QStringLiteral("4K"));
  auto* sheet = new ExportSheet({store, exporter, defaults, {}, [](const QString&) {}}, &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  sheet->move(window.mapToGlobal(QPoint(260, 40)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  // The pointer over the third row shows its hover.
  FormatRow* hoveredRow = sheet->formatRows().at(2);
  QEnterEvent enter(QPointF(40, 10), QPointF(40, 10), hoveredRow->mapToGlobal(QPointF(40, 10)));
  QApplication::sendEvent(hoveredRow, &enter);
  QTest::qWait(300);
  EXPECT_TRUE(shoot(sheet).save(shotsFolder() + QStringLiteral("/export-sheet.png")));

  // The drawn sheet: the bgSoft surface and the cream 4K chip.
  const QImage drawn = sheet->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(3, 3), QorColors::bgSoft);
  ResolutionChip* fourK = sheet->resolutionChips().at(2);
  const QPoint chipEdge = fourK->mapTo(sheet, QPoint(4, fourK->height() / 2));
  EXPECT_EQ(drawn.pixelColor(chipEdge * drawn.devicePixelRatio()), QorColors::cream);
  sheet->reject();
}

// The taken note under the folder: the name is a folder's already.
TEST_F(ExportScreenshot, SheetWithATakenName) {
  load(30, CanvasRatio::wide, QStringLiteral("clash"));
  const QString videos = folder("Videos");
  QDir().mkpath(videos + QStringLiteral("/clash.mp4"));
  defaults.setString(DestinationPicker::kExportDirKey, videos);
  auto* sheet = new ExportSheet({store, exporter, defaults, {}, [](const QString&) {}}, &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  sheet->move(window.mapToGlobal(QPoint(260, 40)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  QTest::qWait(300);
  ASSERT_TRUE(sheet->takenNote()->isVisible());
  EXPECT_TRUE(shoot(sheet).save(shotsFolder() + QStringLiteral("/export-sheet-taken.png")));
  sheet->reject();
}

TEST_F(ExportScreenshot, ButtonMidExport) {
  load(30);
  window.resize(420, 60);
  auto* idle = new ExportButton({store, exporter, defaults}, &window);
  Exporter running;
  auto* busy = new ExportButton({store, running, defaults}, &window);
  idle->setGeometry(QRect(QPoint(24, 8), idle->sizeHint()));
  busy->setGeometry(QRect(QPoint(220, 8), busy->sizeHint()));
  idle->show();
  busy->show();
  ExporterTestPeer::publish(running, {.isExporting = true, .progress = 0.456});
  QTest::qWait(300);
  EXPECT_EQ(busy->labelText(), QStringLiteral("45% Stop"));
  EXPECT_TRUE(shoot(&window).save(shotsFolder() + QStringLiteral("/export-button.png")));
  delete busy;  // before its exporter
}

TEST_F(ExportScreenshot, FailureAlertAndFinishedNotice) {
  load(30);
  window.resize(900, 600);
  auto* button = new ExportButton({store, exporter, defaults}, &window);
  button->setGeometry(QRect(QPoint(24, 8), button->sizeHint()));
  button->show();
  ExportOutcome done;
  done.status = ExportOutcome::Status::succeeded;
  done.outputURL = QUrl::fromLocalFile(QStringLiteral("/home/u/Videos/Spring launch.mp4"));
  done.unreadableFiles = {QStringLiteral("interview-b.mov"), QStringLiteral("drone 4.mp4")};
  done.warning = QStringLiteral(
      "These files could not be read and were left out: interview-b.mov, drone 4.mp4");
  emit exporter.finished(done);
  QTest::qWait(400);
  ASSERT_NE(button->notice(), nullptr);
  EXPECT_TRUE(shoot(&window).save(shotsFolder() + QStringLiteral("/export-finished.png")));

  ExporterTestPeer::publish(
      exporter, {.lastError = QStringLiteral("Export failed: The folder /home/u/Videos does not "
                                             "exist"),
                 .started = false});
  QMessageBox* alert = button->alert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  QTest::qWait(300);
  EXPECT_GE(alert->width(), ExportButton::kAlertMinWidth);
  EXPECT_TRUE(shoot(alert).save(shotsFolder() + QStringLiteral("/export-alert.png")));
  alert->accept();
}

}  // namespace
