#pragma once
// The settings sheet's "search by picture" block: whether the models are
// installed (or installing, with its share, or why the last install failed),
// the host that serves their archives ("qor.visualModels.url") or a folder
// that holds them ("qor.visualModels.folder", as the conversion script's
// --archives writes them), and "Install", the user's own request
// (VisualModels::startInstallAgain: tried even when the same cause failed
// before; the main thread never waits for it). Either way each archive is checked against the size
// and SHA-256 this build pins before it is unpacked; a build that pins none says so and offers no
// install: in place of the host, the folder and "Install" it shows the converter's route and its
// command (scripts/visual-models/convert.py). An address is written when editing ends, only when
// the install could use it (https, plain http only to this computer). It follows
// VisualModels::notifier(). Main thread only.

#include "Engine/Footage/VisualModels.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class UserDefaults;

class VisualModelsSection : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kURLKey = VisualModels::kHostKey;
  static inline const QString kFolderKey = VisualModels::kFolderKey;

  struct Services {
    UserDefaults& defaults;
    // The folder picker; none when cancelled. Default: a folders-only dialog.
    std::function<std::optional<QString>(QWidget*)> chooseFolder = nullptr;
    // Starts the install and returns at once; default:
    // VisualModels::startInstallAgain.
    std::function<void()> install = nullptr;
  };

  explicit VisualModelsSection(Services services, QWidget* parent = nullptr);

  // The status line as it reads now.
  static QString statusText();
  // What a build that pins no archives offers instead of a host and a
  // folder: the converter, and its command (installing into
  // VisualModels::directory()).
  static QString routeText();
  static QString converterCommand();
  // The converter that came with this build: beside the program
  // ("../share/qor-video/visual-models/", where the install and the build
  // tree put it) or in a data folder. None when only the source tree has it.
  static std::optional<QString> converterScript();

  QLabel* status() const { return status_; }
  QLineEdit* addressField() const { return address_; }
  QLabel* folderLabel() const { return folder_; }
  QAbstractButton* chooseFolderButton() const { return choose_; }
  QAbstractButton* clearFolderButton() const { return clear_; }
  QAbstractButton* installButton() const { return install_; }
  // What went wrong with the last address or folder; hidden while empty.
  QLabel* note() const { return note_; }
  QLabel* route() const { return route_; }
  QLabel* command() const { return command_; }

 private:
  // Sets the note under the folder row; an empty note takes no room.
  void showNote(const QString& text);
  void commitAddress();
  void pickFolder();
  void startInstall();
  void follow();

  Services s_;
  QLabel* status_;
  QLineEdit* address_;
  QLabel* folder_;
  QAbstractButton* choose_;
  QAbstractButton* clear_;
  QAbstractButton* install_;
  QLabel* note_;
  QLabel* route_;
  QLabel* command_;
};
