#pragma once
// The picker in which the user points qor at one missing file or the folder
// holding missing files: a modal, non-native file dialog titled "Find the
// missing files" whose confirm button reads "Find", with a message naming
// the file (one missing) or asking for any of them, opening in the first
// place's first folder, else that place's volume, else where volumes are
// mounted. A confirmed choice (a file, or a folder: the one selected, else
// the one shown) goes to the tracker's locate(); cancelling does nothing.
//
// Main thread only.

#include "Engine/Library/MediaAvailability.h"

#include <QCoro/QCoroTask>
#include <QFileDialog>

#include <optional>

// The dialog: takes an existing file or folder.
class MissingMediaDialog : public QFileDialog {
  Q_OBJECT

 public:
  MissingMediaDialog(const QList<MediaAvailability::Place>& places, QWidget* parent = nullptr);

  // The confirmed choice; empty until then.
  QString chosen() const { return chosen_; }

 public slots:
  void accept() override;

 private:
  QString chosen_;
};

namespace MissingMediaFinder {

inline const QString kTitle = QStringLiteral("Find the missing files");

// Runs the dialog, then (when the user confirmed) the relink; the outcome,
// or none when cancelled.
QCoro::Task<std::optional<MediaAvailability::Located>> find(QList<MediaAvailability::Place> places,
                                                            MediaAvailability& availability,
                                                            QWidget* parent = nullptr);

}  // namespace MissingMediaFinder
