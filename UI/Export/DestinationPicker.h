#pragma once
// The folder control of the export sheet. Closed, it is one row: a folder
// symbol (fg45), the destination's short path (caption, fg80, elided in the
// middle), a flexible space, an up-down chevron (fg30); padded 12 x 9 on a
// rounded rectangle of radius 10 filled white at 7 % while hovered and 5 %
// otherwise (eased over 0.12 s). A click anywhere on it opens the menu:
//
//   one item per quick pick that has a folder (Videos, Desktop, Downloads,
//   Documents: the user's XDG folders), checked when it is the destination
//   the destination's short path, checked, only when it is no quick pick
//   a divider
//   "Other…", the folder chooser ("Export here")
//
// Every folder chosen becomes the destination at once and its path is
// written under "qor.exportDir", whether or not the sheet is later used to
// export. A cancelled chooser changes nothing. Main thread only; the chooser
// runs modally.

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>

class EasedValue;

class UserDefaults;

class DestinationPicker : public QAbstractButton {
  Q_OBJECT

 public:
  static inline const QString kExportDirKey = QStringLiteral("qor.exportDir");
  static constexpr int kAnimationMs = 120;

  struct QuickPick {
    QString label;
    QString folder;  // empty: the platform names no such folder; no menu item
  };
  // The chosen folder, or none when the user cancelled.
  using FolderChooser =
      std::function<std::optional<QString>(QWidget* parent, const QString& startFolder)>;

  struct MenuEntry {
    enum class Kind { folder, divider, other };
    Kind kind = Kind::folder;
    QString label;
    QString folder;
    bool checked = false;
    bool operator==(const MenuEntry&) const = default;
  };

  DestinationPicker(const QString& destination, UserDefaults& defaults, QWidget* parent = nullptr);

  // The four standard folders in menu order, each the first location the
  // platform lists for it.
  static QList<QuickPick> standardQuickPicks();
  // `path` with a leading home folder written "~" ("/home/u/Videos" ->
  // "~/Videos"); other paths as they are.
  static QString shortPath(const QString& path, const QString& home);
  static QString shortPath(const QString& path);
  // Both paths name the same folder once "." and ".." components and a
  // trailing separator are resolved; an empty path matches nothing.
  static bool sameFolder(const QString& a, const QString& b);

  QString destination() const { return destination_; }
  bool isQuickPick(const QString& folder) const;
  QList<MenuEntry> menuEntries() const;
  void setQuickPicks(QList<QuickPick> picks);
  // Default: a folder dialog that can make folders, confirming "Export here".
  void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

  // Sets the destination to `folder` and writes its path under
  // "qor.exportDir". The folder is not checked for existence.
  void choose(const QString& folder);
  // Runs the folder chooser from the destination; a chosen folder goes to
  // choose(), a cancel changes nothing.
  void pickFolder();

  // The open menu, null while closed.
  QMenu* menu() const { return menu_; }
  bool hovered() const { return hovered_; }
  QColor backgroundColour() const;
  // The text of the closed control before and after eliding to its width.
  QString shownPath() const { return shortPath(destination_); }
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void destinationChanged(const QString& folder);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void openMenu();
  QRectF textRect() const;

  QString destination_;
  UserDefaults& defaults_;
  QList<QuickPick> quickPicks_;
  FolderChooser chooser_;
  QPointer<QMenu> menu_;
  bool hovered_ = false;
  EasedValue* hover_;
};
