#pragma once
// The desktop's file services: moving a file to the user's Trash (the
// freedesktop Trash, through QFile::moveToTrash) and showing a file,
// selected, in the file manager (org.freedesktop.FileManager1.ShowItems over
// the session bus; without a file manager that answers, the folder that
// holds the file is opened instead). Main thread.

#include <QString>

#include <optional>

namespace DesktopFiles {

// Moves `path` to the Trash. Nothing on success, else the reason for the user.
std::optional<QString> moveToTrash(const QString& path);

// Shows `path` selected in the file manager, else opens its folder.
void reveal(const QString& path);

}  // namespace DesktopFiles
