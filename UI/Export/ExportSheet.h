#pragma once
// The modal sheet in which the user turns the open project into a file:
// format, size, name and folder, then "Export", which hands one call of
// Exporter::exportProject a snapshot of the document and closes the sheet
// at once. Progress, stop and failure are shown by the export button.
//
// Layout (380 points wide, padded 26, blocks 18 apart, on bgSoft): the
// title "Export" over the summary line; a hairline; "format" with the five
// format rows; "size" with the four size chips (hidden for audio only; the
// size is kept); "save as" with the name field, its extension, the
// destination picker and, while the name is taken in the folder, the taken
// note naming the file the export will write instead ("A folder named
// “Cut.mp4” is there: this export will be saved as “Cut 2.mp4”."); a
// hairline; "Cancel" and "Export". Return or Enter, in the name field as
// anywhere in the sheet, presses "Export", the sheet's default button.
//
// Remembered choices: a picked format or size is written at once under
// "qor.exportFormat" / "qor.exportRes" (raw values), also when the sheet is
// then cancelled; every opening starts from them (unknown text: MP4 H.264
// and 1080p), from the remembered folder and with an empty name. Opening,
// cancelling or exporting writes nothing. A folder chosen in the sheet
// whose export is then refused because the folder cannot take the file
// does not stay the default: "qor.exportDir" goes back to what it held when
// the sheet opened.
//
// Main thread only. The export outlives the sheet: it runs in a task that
// holds the exporter, not the sheet.

#include "Engine/Export/Exporter.h"
#include "UI/Export/DestinationPicker.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class FormatRow;
class ProjectStore;
class QLabel;
class QLineEdit;
class ResolutionChip;
class UserDefaults;

class ExportSheet : public QDialog {
  Q_OBJECT

 public:
  static inline const QString kFormatKey = QStringLiteral("qor.exportFormat");
  static inline const QString kResolutionKey = QStringLiteral("qor.exportRes");
  static constexpr int kWidth = 380;

  struct Environment {
    ProjectStore& store;
    Exporter& exporter;
    UserDefaults& defaults;
    // The folder chooser of the destination picker (default: a dialog).
    DestinationPicker::FolderChooser chooseFolder = {};
    // Shows a finished file to the user (default: opens its folder in the
    // desktop's file viewer).
    std::function<void(const QString& file)> reveal = {};
  };

  explicit ExportSheet(Environment environment, QWidget* parent = nullptr);

  // "2:05 · 16:9 · renders exactly what the preview shows", with
  // " · in→out range" before the last part when an in or out point narrows
  // the timeline.
  static QString summaryLine(const ProjectState& state);
  // "1280×720": the pixel size `resolution` renders for the canvas of `ratio`.
  static QString dimensionLabel(Exporter::Resolution resolution, CanvasRatio ratio);
  // The base name for a typed name: trimmed of spaces and tabs, else the
  // project's name; "/" becomes "-"; empty becomes "qor export".
  static QString baseName(const QString& typed, const QString& projectName);
  // The first free file "<base>.<ext>", "<base> 2.<ext>", "<base> 3.<ext>"…
  // in `folder` (ExportPaths::numberedDestination): nothing that exists, a
  // file or a folder, is ever chosen.
  static QString outputFile(const QString& folder, const QString& base, const QString& extension);
  // What the taken note says when "<base>.<ext>" is taken in `folder` and
  // the export writes `file` instead; empty when the name is free.
  static QString takenText(const QString& folder, const QString& base, const QString& extension,
                           const QString& file);
  // The file "Export" would write now.
  QString plannedFile() const;
  // The folder the sheet opens on: "qor.exportDir" when something exists
  // there, else the exporter's default folder.
  static QString initialFolder(UserDefaults& defaults);

  Exporter::Format format() const { return format_; }
  Exporter::Resolution resolution() const { return resolution_; }
  QString destination() const;

  // The "Export" button's action.
  void runExport();

  // Parts, for tests and screenshots.
  QList<FormatRow*> formatRows() const { return formatRows_; }
  QList<ResolutionChip*> resolutionChips() const { return chips_; }
  QWidget* sizeBlock() const { return sizeBlock_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* extensionLabel() const { return extension_; }
  QLabel* summaryLabel() const { return summary_; }
  // Hidden while the typed (or the project's) name is free in the folder.
  QLabel* takenNote() const { return taken_; }
  DestinationPicker* picker() const { return picker_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* exportButton() const { return export_; }

 signals:
  // Emitted by runExport() with the file it hands the exporter, before the
  // sheet closes.
  void exportStarted(const QString& file, Exporter::Format format, Exporter::Resolution resolution);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pickFormat(Exporter::Format format);
  void pickResolution(Exporter::Resolution resolution);
  void follow();
  void followName();

  Environment env_;
  Exporter::Format format_;
  Exporter::Resolution resolution_;
  QList<FormatRow*> formatRows_;
  QList<ResolutionChip*> chips_;
  QWidget* sizeBlock_;
  QLineEdit* name_;
  QLabel* extension_;
  QLabel* summary_;
  QLabel* taken_;
  DestinationPicker* picker_;
  // "qor.exportDir" as the sheet found it; none when it held nothing.
  std::optional<QString> folderAtOpening_;
  QAbstractButton* cancel_;
  QAbstractButton* export_;
};
