#pragma once
// The open dialog for media (and, on the home, projects too).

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

}  // namespace MediaFileDialog
