#pragma once
// The settings sheet: one column 420 pt wide inset 28 pt, on bgSoft, with
// "Settings" and "Done" (the default button: Return presses it, except in a
// text field, where Return commits the field) over a
// scrolling column of blocks 26 pt apart:
//   the account (AccountSection)
//   "connections"        the outside-agents card (ConnectionsCard)
//   "backend"            the backend's address and key (BackendSection)
//   "search by picture"  the models' state and install (VisualModelsSection)
//   "editing feels like" five preset chips and the chosen map's sentence;
//                        choosing a map sets the magnet (on for final cut
//                        pro and capcut): switching it on packs the primary
//                        track in one undoable step, switching it off moves
//                        nothing
//   "motion"             the reduce-motion switch (MotionSection)
//   "exports land in"    the export folder ("~" for the home folder, cut in
//                        the middle) and "Change…", which writes
//                        "qor.exportDir"
//   "voice"              only while "qor.voiceCloneConsent" is true:
//                        "Revoke", which asks first, since it deletes the
//                        learned voices for good
//   the footer           "qor <version>", "terms", "privacy"
// Every choice takes effect at once. Main thread only.

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QAbstractButton>
#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class AccountSection;
class ColumnSlot;
class EasedValue;
class EditorUIState;
class KeyBindingsStore;
class ProjectStore;
class QLabel;
class QorAccount;
class QVBoxLayout;
class UserDefaults;

class PresetChip : public QAbstractButton {
  Q_OBJECT

 public:
  PresetChip(ShortcutPreset preset, const QString& label, QWidget* parent = nullptr);
  ShortcutPreset preset() const { return preset_; }
  bool isActive() const { return active_; }
  void setActive(bool active);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ShortcutPreset preset_;
  bool active_ = false;
  bool hovered_ = false;
  EasedValue* activeAmount_;
  EasedValue* hoverAmount_;
};

class SettingsSheet : public QDialog {
  Q_OBJECT

 public:
  static inline const QString kExportDirKey = QStringLiteral("qor.exportDir");
  static inline const QString kVoiceConsentKey = QStringLiteral("qor.voiceCloneConsent");
  static const QString kTermsURL;
  static const QString kPrivacyURL;

  struct Services {
    ProjectStore& store;
    EditorUIState& ui;
    KeyBindingsStore& keyBindings;
    UserDefaults& defaults;
    QorAccount* account = nullptr;  // none: the shared account
    // The folder panel: the chosen folder, none when cancelled. Default: a
    // folders-only dialog confirming with "Use this folder".
    std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFolder =
        nullptr;
    // Asks before revoking; default: a question box.
    std::function<bool(QWidget* parent)> confirmRevoke = nullptr;
    // Deletes the learned voices and their samples (the application gives
    // VoiceRegistry::removeAll); none: nothing is deleted.
    std::function<void()> removeLearnedVoices = nullptr;
    // Opens a page in the browser; default: the desktop's browser.
    std::function<void(const QUrl&)> openURL = nullptr;
    // The version shown in the footer; empty: "dev".
    QString version = {};
  };

  // The chosen preset's labels, in chip order.
  static QString chipLabel(ShortcutPreset preset);
  // `path` with the home folder written "~".
  static QString displayPath(const QString& path);

  explicit SettingsSheet(Services services, QWidget* parent = nullptr);

  // Chooses a keyboard map (and the magnet that goes with it).
  void select(ShortcutPreset preset);
  // The folder panel; writes "qor.exportDir" when a folder is chosen.
  void pickFolder();
  // Asks, then revokes voice cloning.
  void revokeVoiceConsent();

  const QString& exportDir() const { return exportDir_; }
  QList<PresetChip*> chips() const { return chips_; }
  QLabel* blurbLabel() const { return blurb_; }
  QLabel* exportDirLabel() const { return exportLabel_; }
  QAbstractButton* changeFolderButton() const { return change_; }
  QWidget* voiceSection() const { return voice_; }
  QAbstractButton* revokeButton() const { return revoke_; }
  QAbstractButton* doneButton() const { return done_; }
  QLabel* versionLabel() const { return version_; }
  AccountSection* accountSection() const { return account_; }
  ColumnSlot* connectionsSlot() const { return connections_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void followPreset();
  void followExportDir();
  void followVoice();

  Services s_;
  QString exportDir_;
  QList<PresetChip*> chips_;
  QLabel* blurb_;
  QLabel* exportLabel_;
  QAbstractButton* change_;
  QWidget* voice_;
  QAbstractButton* revoke_;
  QAbstractButton* done_;
  QLabel* version_;
  AccountSection* account_;
  ColumnSlot* connections_;
};
