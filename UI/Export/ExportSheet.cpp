#include "UI/Export/ExportSheet.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Export/ExportPaths.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Export/ExportArrowButton.h"
#include "UI/Export/FormatRow.h"
#include "UI/Export/ResolutionChip.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* eyebrow(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QorEyebrowModifier::apply(*label);
  return label;
}

// A full-width rule one point high, white at 6 %.
QWidget* hairline(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QorColors::over(QorColors::white(0.06), QorColors::bgSoft));
  line->setPalette(palette);
  return line;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  return QorLabel::make(text, font, colour, parent);
}

// The name field's box: a rounded rectangle (radius 10) of white at 5 %.
class FieldBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.05));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

void revealInFileViewer(const QString& file) {
  // Desktop file viewers differ in how a file is selected; its folder is
  // opened.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

// The remembered folder to forget when the export is refused because its
// folder cannot take the file and it is still the one remembered:
// "qor.exportDir" goes back to what it held when the sheet opened, or is
// removed when that was the same folder or nothing.
struct FolderToForget {
  UserDefaults* defaults = nullptr;  // the sheet's, which outlive every export
  QString folder;                    // the export's folder
  std::optional<QString> previous;   // "qor.exportDir" when the sheet opened
};

// The export and its follow-up; holds the exporter, never the sheet. Reads
// this call's own outcome: another caller of the shared exporter may have
// changed its published state meanwhile.
QCoro::Task<void> exportThenReveal(QPointer<Exporter> exporter, ProjectState snapshot,
                                   Exporter::Format format, Exporter::Resolution resolution,
                                   QString file, std::function<void(const QString&)> reveal,
                                   FolderToForget forget) {
  const QUrl destination = QUrl::fromLocalFile(file);
  QCoro::Task<ExportOutcome> exporting =
      exporter->exportProject(std::move(snapshot), format, resolution, destination);
  const ExportOutcome outcome = co_await std::move(exporting);
  // Only the file this export wrote is shown: not after a failure or a stop.
  if (outcome.succeeded() && outcome.outputURL == destination && reveal) reveal(file);
  if (outcome.status == ExportOutcome::Status::failed && !outcome.started && forget.defaults &&
      forget.defaults->string(DestinationPicker::kExportDirKey) == forget.folder &&
      ExportPaths::destinationProblem(file)) {
    if (forget.previous && *forget.previous != forget.folder)
      forget.defaults->setString(DestinationPicker::kExportDirKey, *forget.previous);
    else
      forget.defaults->remove(DestinationPicker::kExportDirKey);
  }
}

}  // namespace

ExportSheet::ExportSheet(Environment environment, QWidget* parent)
    : QDialog(parent), env_(std::move(environment)) {
  setWindowTitle(QStringLiteral("Export"));
  setObjectName(QStringLiteral("exportSheet"));
  setFixedWidth(kWidth);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bgSoft);
  setPalette(palette);
  if (!env_.reveal) env_.reveal = &revealInFileViewer;

  format_ =
      Exporter::formatFromRaw(env_.defaults.string(kFormatKey)).value_or(Exporter::Format::mp4H264);
  resolution_ = Exporter::resolutionFromRaw(env_.defaults.string(kResolutionKey))
                    .value_or(Exporter::Resolution::hd1080);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(26, 26, 26, 26);
  column->setSpacing(18);
  column->setSizeConstraint(QLayout::SetFixedSize);

  // 1. Header.
  auto* header = new QVBoxLayout;
  header->setSpacing(3);
  header->addWidget(
      textLabel(QStringLiteral("Export"), QorFont::qorDisplay(), QorColors::fg, this));
  summary_ = textLabel(QString(), QorFont::qorCaption(), QorColors::fg45, this);
  summary_->setWordWrap(true);  // a ranged summary is wider than the sheet
  summary_->setFixedWidth(kWidth - 2 * 26);
  header->addWidget(summary_);
  column->addLayout(header);
  column->addWidget(hairline(this));

  // 3. Format block.
  auto* formats = new QVBoxLayout;
  formats->setSpacing(8);
  formats->addWidget(eyebrow(QStringLiteral("format"), this));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(3);
  for (Exporter::Format f : Exporter::allFormats()) {
    auto* row = new FormatRow(f, f == format_, this);
    connect(row, &QAbstractButton::clicked, this, [this, f] { pickFormat(f); });
    rows->addWidget(row);
    formatRows_ << row;
  }
  formats->addLayout(rows);
  column->addLayout(formats);

  // 4. Size block.
  sizeBlock_ = new QWidget(this);
  auto* sizes = new QVBoxLayout(sizeBlock_);
  sizes->setContentsMargins(0, 0, 0, 0);
  sizes->setSpacing(8);
  sizes->addWidget(eyebrow(QStringLiteral("size"), sizeBlock_));
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(4);
  for (Exporter::Resolution r : Exporter::allResolutions()) {
    auto* chip = new ResolutionChip(Exporter::rawValue(r), QString(), r == resolution_, sizeBlock_);
    connect(chip, &QAbstractButton::clicked, this, [this, r] { pickResolution(r); });
    chipRow->addWidget(chip, 1);
    chips_ << chip;
  }
  sizes->addLayout(chipRow);
  column->addWidget(sizeBlock_);

  // 5. Name and folder.
  auto* saveAs = new QVBoxLayout;
  saveAs->setSpacing(8);
  saveAs->addWidget(eyebrow(QStringLiteral("save as"), this));
  auto* field = new FieldBox(this);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(12, 9, 12, 9);
  fieldRow->setSpacing(7);
  name_ = new QLineEdit(field);
  name_->setFrame(false);
  name_->setFont(QorFont::qorBody());
  name_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette fieldPalette = name_->palette();
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  fieldPalette.setColor(QPalette::Text, QorColors::fg);
  fieldPalette.setColor(QPalette::PlaceholderText, QorColors::fg30);
  fieldPalette.setColor(QPalette::Highlight, QorColors::accent);
  fieldPalette.setColor(QPalette::HighlightedText, QorColors::ink);
  name_->setPalette(fieldPalette);
  name_->setAutoFillBackground(false);
  name_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  fieldRow->addWidget(name_, 1);
  extension_ = textLabel(QString(), QorFont::qorMono(), QorColors::fg30, field);
  fieldRow->addWidget(extension_);
  saveAs->addWidget(field);
  if (const QString stored = env_.defaults.string(DestinationPicker::kExportDirKey);
      !stored.isEmpty())
    folderAtOpening_ = stored;
  picker_ = new DestinationPicker(initialFolder(env_.defaults), env_.defaults, this);
  if (env_.chooseFolder) picker_->setFolderChooser(env_.chooseFolder);
  saveAs->addWidget(picker_);
  taken_ = textLabel(QString(), QorFont::qorCaption(), QorColors::fg60, this);
  taken_->setObjectName(QStringLiteral("takenNote"));
  taken_->setWordWrap(true);
  taken_->setFixedWidth(kWidth - 2 * 26);
  taken_->hide();
  saveAs->addWidget(taken_);
  column->addLayout(saveAs);
  column->addWidget(hairline(this));

  // 7. Buttons. Return (in the name field too) presses "Export", the
  // sheet's default; Escape cancels.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Cancel"), this);
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  export_ = new ExportArrowButton(this);
  connect(export_, &QAbstractButton::clicked, this, &ExportSheet::runExport);
  buttons->addWidget(export_);
  column->addLayout(buttons);

  // Children of the layout that get no width of their own fill the 380.
  for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(picker_), sizeBlock_})
    w->setFixedWidth(kWidth - 2 * 26);
  for (FormatRow* row : formatRows_) row->setFixedWidth(kWidth - 2 * 26);

  connect(&env_.store, &ProjectStore::stateChanged, this, &ExportSheet::follow);
  connect(name_, &QLineEdit::textChanged, this, &ExportSheet::followName);
  connect(picker_, &DestinationPicker::destinationChanged, this, &ExportSheet::followName);
  follow();
}

void ExportSheet::keyPressEvent(QKeyEvent* event) {
  // Return and Enter press the default button, from the name field as from
  // anywhere in the sheet (the field passes them on); Escape dismisses.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    if (export_->isEnabled()) export_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

QString ExportSheet::destination() const { return picker_->destination(); }

void ExportSheet::pickFormat(Exporter::Format format) {
  format_ = format;
  env_.defaults.setString(kFormatKey, Exporter::rawValue(format));
  follow();
}

void ExportSheet::pickResolution(Exporter::Resolution resolution) {
  resolution_ = resolution;
  env_.defaults.setString(kResolutionKey, Exporter::rawValue(resolution));
  follow();
}

void ExportSheet::follow() {
  const ProjectState& state = env_.store.state();
  summary_->setText(summaryLine(state));
  name_->setPlaceholderText(state.name);
  extension_->setText(QStringLiteral(".") + Exporter::fileExtension(format_));
  for (FormatRow* row : formatRows_) row->setSelected(row->format() == format_);
  const QList<Exporter::Resolution> all = Exporter::allResolutions();
  for (int i = 0; i < chips_.size(); ++i) {
    chips_[i]->setSelected(all[i] == resolution_);
    chips_[i]->setSub(dimensionLabel(all[i], state.ratio));
  }
  sizeBlock_->setVisible(format_ != Exporter::Format::audioM4A);
  followName();
}

void ExportSheet::followName() {
  const QString base = baseName(name_->text(), env_.store.state().name);
  const QString extension = Exporter::fileExtension(format_);
  const QString folder = destination();
  const QString text = takenText(folder, base, extension, outputFile(folder, base, extension));
  taken_->setText(text);
  taken_->setVisible(!text.isEmpty());
}

QString ExportSheet::plannedFile() const {
  return outputFile(destination(), baseName(name_->text(), env_.store.state().name),
                    Exporter::fileExtension(format_));
}

QString ExportSheet::takenText(const QString& folder, const QString& base, const QString& extension,
                               const QString& file) {
  const QString wanted = base + QLatin1Char('.') + extension;
  const QFileInfo taken(QDir(folder).filePath(wanted));
  if (QFileInfo(file).fileName() == wanted) return {};
  const QString instead = QFileInfo(file).fileName();
  if (taken.isDir() && !taken.isSymLink())
    return QStringLiteral(
               "A folder named \u201c%1\u201d is there: this export will be saved as "
               "\u201c%2\u201d.")
        .arg(wanted, instead);
  return QStringLiteral(
             "\u201c%1\u201d is already there and is kept: this export will be saved as "
             "\u201c%2\u201d.")
      .arg(wanted, instead);
}

QString ExportSheet::summaryLine(const ProjectState& state) {
  double total = DocumentQueries::totalDuration(state);
  if (!std::isfinite(total) || total < 0) total = 0;
  const double start = state.inPoint ? std::max(0.0, *state.inPoint) : 0.0;
  const double end = state.outPoint ? *state.outPoint : total;
  const bool rangeSet = state.inPoint || state.outPoint;
  const double clampedEnd = std::min(total, end);
  const bool ranged = rangeSet && clampedEnd > start;
  const double duration = ranged ? clampedEnd - start : total;
  const qint64 seconds = std::isfinite(duration) ? qint64(std::trunc(duration)) : 0;
  QString line = QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
  line += QStringLiteral(" \u00B7 ") + canvasRatioRawValue(state.ratio);
  if (ranged) line += QStringLiteral(" \u00B7 in\u2192out range");
  line += QStringLiteral(" \u00B7 renders exactly what the preview shows");
  return line;
}

QString ExportSheet::dimensionLabel(Exporter::Resolution resolution, CanvasRatio ratio) {
  const QSizeF size = Exporter::renderSize(resolution, canvasRatioRenderSize(ratio));
  return QString::number(qint64(size.width())) + QChar(0x00D7) +
         QString::number(qint64(size.height()));
}

QString ExportSheet::baseName(const QString& typed, const QString& projectName) {
  qsizetype first = 0, last = typed.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (first < last && blank(typed[first])) ++first;
  while (last > first && blank(typed[last - 1])) --last;
  QString base = first < last ? typed.mid(first, last - first) : projectName;
  base.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (base.isEmpty()) base = QStringLiteral("qor export");
  return base;
}

QString ExportSheet::outputFile(const QString& folder, const QString& base,
                                const QString& extension) {
  return ExportPaths::numberedDestination(folder, base, extension);
}

QString ExportSheet::initialFolder(UserDefaults& defaults) {
  const QString stored = defaults.string(DestinationPicker::kExportDirKey);
  if (!stored.isEmpty() && QFileInfo::exists(stored)) return stored;
  return Exporter::defaultDirectory();
}

void ExportSheet::runExport() {
  const ProjectState& state = env_.store.state();
  const QString file = plannedFile();
  emit exportStarted(file, format_, resolution_);
  // The task gets copies: the sheet closes first and is gone before the
  // export ends.
  ProjectState snapshot = state;
  QPointer<Exporter> exporter(&env_.exporter);
  const Exporter::Format format = format_;
  const Exporter::Resolution resolution = resolution_;
  std::function<void(const QString&)> reveal = env_.reveal;
  FolderToForget forget{&env_.defaults, destination(), folderAtOpening_};
  accept();
  exportThenReveal(exporter, std::move(snapshot), format, resolution, file, std::move(reveal),
                   std::move(forget));
}
