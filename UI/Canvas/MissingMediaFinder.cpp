#include "UI/Canvas/MissingMediaFinder.h"

#include "UI/Canvas/MissingMediaText.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

MissingMediaDialog::MissingMediaDialog(const QList<MediaAvailability::Place>& places,
                                       QWidget* parent)
    : QFileDialog(parent) {
  setObjectName(QStringLiteral("missingMediaDialog"));
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::DontResolveSymlinks, false);
  // Files are listed and chosen as usual; accept() also takes a folder.
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(MissingMediaFinder::kTitle);
  setLabelText(QFileDialog::Accept, QStringLiteral("Find"));
  setDirectory(MissingMediaText::finderStartFolder(places));
  setModal(true);
  auto* message = new QLabel(MissingMediaText::finderMessage(places), this);
  message->setObjectName(QStringLiteral("missingMediaMessage"));
  message->setWordWrap(true);
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
}

void MissingMediaDialog::accept() {
  const QStringList files = selectedFiles();
  QString path = files.isEmpty() ? directory().absolutePath() : files.first();
  // A name typed without a folder is looked for in the folder shown.
  if (!QFileInfo(path).isAbsolute()) path = directory().absoluteFilePath(path);
  if (!QFileInfo::exists(path)) return;  // the dialog stays open
  chosen_ = QFileInfo(path).absoluteFilePath();
  QDialog::accept();
}

namespace MissingMediaFinder {

QCoro::Task<std::optional<MediaAvailability::Located>> find(QList<MediaAvailability::Place> places,
                                                            MediaAvailability& availability,
                                                            QWidget* parent) {
  QPointer<MediaAvailability> tracker(&availability);
  QString chosen;
  {
    MissingMediaDialog dialog(places, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty()) co_return std::nullopt;
    chosen = dialog.chosen();
  }
  if (!tracker) co_return std::nullopt;
  QCoro::Task<MediaAvailability::Located> locating = tracker->locate(QUrl::fromLocalFile(chosen));
  co_return co_await std::move(locating);
}

}  // namespace MissingMediaFinder
