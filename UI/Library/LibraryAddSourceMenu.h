#pragma once
// The entries of the library's add-source menu, top to bottom:
//   "On this computer"  one entry per offered source not attached yet (by path)
//   "Choose a folder…"
//   "Connect Vavoz…"    ("Vavoz drives…" while a Vavoz key is stored)
//   a note when nothing is left to offer:
//   "Google Drive, Dropbox, OneDrive and Box appear here once their desktop app is installed."
// Main thread.

#include "Engine/Model/MediaSource.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace LibraryAddSourceMenu {

inline const QString kSection = QStringLiteral("On this computer");
inline const QString kChooseFolder = QStringLiteral("Choose a folder…");
inline const QString kConnectVavoz = QStringLiteral("Connect Vavoz…");
inline const QString kVavozDrives = QStringLiteral("Vavoz drives…");
inline const QString kNote = QStringLiteral(
    "Google Drive, Dropbox, OneDrive and Box appear here once their desktop app is installed.");
inline const QString kHelp = QStringLiteral("Add a source: a drive, a Drive folder, Vavoz");

// The offers whose path is not among the attached sources, in their order.
QList<MediaSource> unattached(const QList<MediaSource>& offers, const QList<MediaSource>& attached);

// The source a folder chosen in the folder picker becomes: a fresh id, kind
// folder, named after the folder's last component.
MediaSource folderSource(const QString& path);

// The symbol name drawn for a kind ("externaldrive.fill" for a volume).
QString symbolName(MediaSource::Kind kind);

struct Actions {
  std::function<void(MediaSource)> add;
  std::function<void()> chooseFolder;
  std::function<void()> vavoz;
};

// Fills `menu` (emptied first) with the entries above.
void populate(QMenu& menu, const QList<MediaSource>& offers, bool vavozConnected,
              const Actions& actions);

}  // namespace LibraryAddSourceMenu
