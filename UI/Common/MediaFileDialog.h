#pragma once
// The open dialogs for media (and, on the home, projects too): files, or one
// folder to import whole. Both open where DialogFolder says and remember
// the folder of what was chosen.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace MediaFileDialog {

// "*.aac *.aif …": every extension a folder import takes, and the few more
// a file chosen by name may have.
QString patterns();

// The chosen files; nullopt when the person cancels. With `withProjects`
// the dialog also offers qor projects.
std::optional<QList<QUrl>> choose(QWidget* parent, bool withProjects);

// One folder whose media are imported (File › Import Folder…, the home's
// folder choice); nullopt when the person cancels.
std::optional<QUrl> chooseFolder(QWidget* parent);

}  // namespace MediaFileDialog
