#pragma once
// The export control of the canvas column's header, following the
// application's one exporter whoever started the export (the sheet, the
// agent, an outside agent):
//
//   face        label                     tooltip              click
//   idle        "Export" and the arrow    "Export the cut"     presents the export sheet
//   exporting   "45%" (mono) and "Stop"   "Stop this export"   Exporter::cancel()
//
// The percentage is progress × 100 cut toward zero. The button is disabled
// while no export runs and the document has no video, motion or audio clip
// (legacy text overlays do not count); while an export runs it is always
// enabled. When an export ends with an error, the alert "Export didn't
// finish" shows the exporter's message with one "OK" button ("Export didn't
// start" when the export was refused before anything was rendered: a
// destination that cannot take the file, nothing readable); it appears
// once per report of the exporter, and closing it clears the exporter's
// error, so it does not come back. When an export finishes, whoever started
// it, a notice at the foot of the window names the file ("Exported
// “Cut.mp4”"), followed by the files that could not be read and were left
// out, if any, in the window's notice place (NoticePlace::adoptNotice); it
// goes after ImportNotice::kLifetimeMs or on its close button. Main thread
// only.

#include "UI/Common/ImportNotice.h"
#include "UI/Export/ExportArrowButton.h"
#include "UI/Export/ExportSheet.h"

#include <QMessageBox>
#include <QPointer>

class ExportButton : public ExportArrowButton {
  Q_OBJECT

 public:
  static inline const QString kAlertTitle = QStringLiteral("Export didn't finish");
  static inline const QString kRefusedTitle = QStringLiteral("Export didn't start");
  // The failure alert is at least this wide, so its message has room.
  static constexpr int kAlertMinWidth = 380;
  // "Exported “Cut.mp4”", then the outcome's warning, if any.
  static QString finishedText(const ExportOutcome& outcome);

  using Environment = ExportSheet::Environment;

  explicit ExportButton(Environment environment, QWidget* parent = nullptr);

  // "45%": the whole percent of `progress` (0...1), cut toward zero.
  static QString percentText(double progress);

  bool isExportingFace() const { return exportingFace_; }
  // "Export", or the percentage and "Stop" ("45% Stop").
  QString labelText() const;
  bool isPresented() const { return sheet_ != nullptr; }
  ExportSheet* sheet() const { return sheet_; }
  // The open failure alert, null while none is shown.
  QMessageBox* alert() const { return alert_; }
  // The finished notice on screen, null while none is.
  ImportNotice* notice() const { return notice_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  void click();
  void present();
  void showAlert(const QString& title, const QString& message);
  void showFinished(const ExportOutcome& outcome);

  Environment env_;
  bool exportingFace_ = false;
  QPointer<ExportSheet> sheet_;
  QPointer<QMessageBox> alert_;
  QPointer<ImportNotice> notice_;
};
