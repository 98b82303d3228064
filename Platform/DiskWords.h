#pragma once
// How qor words disk space to the user: one form for every store, so a full
// disk reads the same whether a project, the settings or a cache met it.

#include <QString>
#include <QtGlobal>

namespace DiskWords {

// Decimal byte count in megabytes or gigabytes ("268.4 MB", "1.5 GB").
QString formatSize(qint64 bytes);

// "Your disk is full. qor needs about <needed> free to work safely and there
// is <free> (or "none left"). Free up some space and try again."
QString fullDiskSentence(qint64 needed, qint64 free);

}  // namespace DiskWords
