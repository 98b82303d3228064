#include "UI/Export/ExportButton.h"

#include "Design/QorFont.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/NoticePlace.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kStopSpacing = 7;
const QString kStop = QStringLiteral("Stop");

bool hasContent(const ProjectState& state) {
  return !state.clips.isEmpty() || !state.motions.isEmpty() || !state.audio.isEmpty();
}

}  // namespace

ExportButton::ExportButton(Environment environment, QWidget* parent)
    : ExportArrowButton(parent), env_(std::move(environment)) {
  setObjectName(QStringLiteral("exportButton"));
  connect(this, &QAbstractButton::clicked, this, &ExportButton::click);
  connect(&env_.store, &ProjectStore::stateChanged, this, &ExportButton::follow);
  connect(&env_.exporter, &Exporter::changed, this, [this] {
    follow();
    const std::optional<QString> error = env_.exporter.lastError();
    if (error && !env_.exporter.isExporting() && !alert_) {
      const bool started = env_.exporter.lastOutcome() && env_.exporter.lastOutcome()->started;
      // The title already says the export failed; the body says why.
      showAlert(started ? kAlertTitle : kRefusedTitle, Exporter::cause(*error));
    }
  });
  connect(&env_.exporter, &Exporter::finished, this, [this](const ExportOutcome& outcome) {
    if (outcome.succeeded()) showFinished(outcome);
  });
  follow();
}

QString ExportButton::finishedText(const ExportOutcome& outcome) {
  const QString name =
      outcome.outputURL ? QFileInfo(outcome.outputURL->toLocalFile()).fileName() : QString();
  QString text = QStringLiteral("Exported \u201c%1\u201d").arg(name);
  if (outcome.warning) text += QStringLiteral(". ") + *outcome.warning;
  return text;
}

void ExportButton::showFinished(const ExportOutcome& outcome) {
  QWidget* host = window();
  if (notice_) notice_->deleteLater();
  auto* notice = new ImportNotice(finishedText(outcome), host);
  notice->setObjectName(QStringLiteral("exportFinishedNotice"));
  connect(notice, &ImportNotice::dismissRequested, notice, [notice] {
    notice->hide();
    notice->deleteLater();
  });
  notice_ = notice;
  // In the window's notice place, clear of the timeline, when the button
  // sits in the window's root view.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* place = dynamic_cast<NoticePlace*>(w)) {
      place->adoptNotice(notice);
      return;
    }
  const QSize size = notice->sizeHint();
  notice->setGeometry((host->width() - size.width()) / 2,
                      host->height() - 90 - size.height() + ImportNotice::kShadowRoom, size.width(),
                      size.height());
  notice->show();
  notice->raise();
}

QString ExportButton::percentText(double progress) {
  const double percent = std::isfinite(progress) ? std::trunc(progress * 100) : 0;
  return QString::asprintf("%lld", static_cast<long long>(percent)) + QLatin1Char('%');
}

QString ExportButton::labelText() const {
  return exportingFace_ ? percentText(env_.exporter.progress()) + QLatin1Char(' ') + kStop
                        : QStringLiteral("Export");
}

void ExportButton::follow() {
  const bool exporting = env_.exporter.isExporting();
  if (exporting != exportingFace_) {
    exportingFace_ = exporting;
    updateGeometry();
  }
  setToolTip(exporting ? QStringLiteral("Stop this export") : QStringLiteral("Export the cut"));
  setAccessibleName(labelText());
  setEnabled(exporting || hasContent(env_.store.state()));
  update();
}

void ExportButton::click() {
  if (env_.exporter.isExporting()) {
    env_.exporter.cancel();
    return;
  }
  present();
}

void ExportButton::present() {
  if (sheet_) return;
  auto* sheet = new ExportSheet(env_, window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this] { sheet_ = nullptr; });
  sheet->open();
}

void ExportButton::showAlert(const QString& title, const QString& message) {
  auto* alert = new QMessageBox(window());
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert->setWindowTitle(title);
  alert->setText(title);
  alert->setInformativeText(message);
  alert->setStandardButtons(QMessageBox::Ok);
  alert->setEscapeButton(QMessageBox::Ok);
  // Room for the message: the box sizes itself to its layout's minimum,
  // which a spanning spacer widens.
  if (auto* grid = qobject_cast<QGridLayout*>(alert->layout()))
    grid->addItem(new QSpacerItem(kAlertMinWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // Closed, the error has been shown: the exporter forgets it.
  connect(alert, &QDialog::finished, &env_.exporter, &Exporter::clearError);
  alert_ = alert;
  alert->open();
}

QSize ExportButton::sizeHint() const {
  // Wide enough for either face, so the header does not jump between them.
  const ButtonLook look = buttonLook(kind(), {});
  const double stopWidth = QFontMetricsF(QorFont::qorMono()).horizontalAdvance(percentText(1)) +
                           kStopSpacing + QFontMetricsF(look.font).horizontalAdvance(kStop);
  QSize hint = ExportArrowButton::sizeHint();
  const int extra = int(std::ceil(stopWidth - arrowLabelSize().width()));
  if (extra > 0) hint.rwidth() += extra;
  return hint;
}

void ExportButton::paintEvent(QPaintEvent* event) {
  if (!exportingFace_) {
    ExportArrowButton::paintEvent(event);
    return;
  }
  QorButton::paintEvent(event);  // the shape
  const ButtonLook& look = shownLook();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(look.opacity);
  const QString percent = percentText(env_.exporter.progress());
  const QFontMetricsF mono(QorFont::qorMono());
  const QFontMetricsF body(look.font);
  const double width =
      mono.horizontalAdvance(percent) + kStopSpacing + body.horizontalAdvance(kStop);
  const QRectF shape = shapeRect();
  const double left = shape.center().x() - width / 2;
  p.setPen(look.foreground);
  p.setFont(QorFont::qorMono());
  p.drawText(QRectF(left, shape.top(), mono.horizontalAdvance(percent) + 1, shape.height()),
             Qt::AlignLeft | Qt::AlignVCenter, percent);
  p.setFont(look.font);
  const double stopLeft = left + mono.horizontalAdvance(percent) + kStopSpacing;
  p.drawText(QRectF(stopLeft, shape.top(), body.horizontalAdvance(kStop) + 1, shape.height()),
             Qt::AlignLeft | Qt::AlignVCenter, kStop);
}
