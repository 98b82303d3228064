#pragma once
// One recent project on the projects home: the poster (66 x 37), the
// project's name (qorBody, fg80, one line), its age (qorMicro, fg30) and,
// over the trailing 18 x 18 pt, the remove button that shows while the row
// is hovered. A click opens the project. The context menu: "Show in File
// Manager", "Remove from Recents", and "Move to Trash…", which asks first.
//
// Forgetting an entry never touches the file. Moving to the Trash moves
// only the project file; when the move fails the entry stays and the row
// reports why (`trashFailed`). The project that is open is never moved: the
// row refuses and says so, so the document controller never stays bound to
// a file in the Trash. Main thread only.

#include "Engine/Project/RecentProjects.h"
#include "UI/Home/MenuRow.h"
#include "UI/Home/ProjectPoster.h"

#include <functional>
#include <optional>

class EasedValue;

// The small circular button that forgets a row's entry: "xmark" on a circle
// of cream at 10 % while hovered; invisible and unclickable unless visible.
class RemoveButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RemoveButton(QWidget* parent = nullptr);
  bool isShown() const { return shown_; }
  void setShown(bool shown);
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool shown_ = false;
  bool hovered_ = false;
  EasedValue* opacity_;
};

class LaunchRecentRow : public RowButton {
  Q_OBJECT

 public:
  struct Services {
    RecentProjects& recents;
    // The path of the open project, if it has one.
    std::function<std::optional<QString>()> openPath = nullptr;
    // Defaults: the desktop's Trash, the file manager, a question box.
    std::function<std::optional<QString>(const QString& path)> moveToTrash = nullptr;
    std::function<void(const QString& path)> reveal = nullptr;
    std::function<bool(QWidget* parent, const QString& title, const QString& message)> confirm =
        nullptr;
    ProjectPoster::Loader poster = nullptr;
  };

  LaunchRecentRow(RecentProjects::Entry entry, Services services, QWidget* parent = nullptr);

  const RecentProjects::Entry& entry() const { return entry_; }
  QString displayName() const;
  QString age() const { return age_; }
  RemoveButton* removeButton() const { return remove_; }
  ProjectPoster* poster() const { return poster_; }

  // The context menu's commands.
  void revealInFileManager();
  void forget();
  // Asks, then trash() when confirmed.
  void confirmTrash();
  // Moves the project file to the Trash and forgets the entry; a failed move
  // or the open project keeps the entry and emits trashFailed.
  void trash();
  // The alert's title for this row.
  QString trashTitle() const;
  static const QString kTrashMessage;

  QSize sizeHint() const override;

 signals:
  void trashFailed(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  RecentProjects::Entry entry_;
  Services s_;
  QString age_;
  ProjectPoster* poster_;
  RemoveButton* remove_;
};
