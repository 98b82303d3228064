#pragma once
// Where the application's file dialogs open: the folder the person last
// chose something in, while it exists; else the Videos folder, while it
// exists; else the home folder. Never the process's working folder (the
// source tree, when qor is started from it). The remembered folder is kept
// in the user default "qor.lastDialogFolder". Main thread.

#include <QString>

class UserDefaults;

namespace DialogFolder {

inline const QString kLastFolderKey = QStringLiteral("qor.lastDialogFolder");

// The fallbacks after the remembered folder.
struct Places {
  QString videos;  // the XDG Videos folder
  QString home;
  static Places standard();
};

QString start(UserDefaults& defaults, const Places& places = Places::standard());
QString start();  // over UserDefaults::standard()

// Remembers the folder of a choice: a chosen folder itself, a chosen file's
// folder. An empty path changes nothing.
void remember(const QString& chosen, UserDefaults& defaults);
void remember(const QString& chosen);  // into UserDefaults::standard()

}  // namespace DialogFolder
