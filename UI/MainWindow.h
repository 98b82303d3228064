#pragma once
// The application's single window, titled "qor" until it follows a project,
// then "<project name> — qor" with the modified mark while the document has
// changes its file does not hold (ProjectPersistence::isModified); dark
// whatever the desktop theme, with a content area of at least 1100 x 700. It holds the root view
// (setContent); until one is set it shows only the background colour.
//
// Its place and size outlive the process, as desktop applications' windows
// do: with a defaults store handed in (rememberFrameIn), closing the window
// writes its normal frame and whether it was maximised under
// "qor.window.frame" ("x,y,width,height", logical pixels, the frame without
// the window manager's decoration) and "qor.window.maximized"; restoreFrame()
// applies them before the window is first shown. A saved frame that lies off
// every current screen (a monitor unplugged since) is ignored and the window
// gets the default placement.

#include <QMainWindow>

#include <optional>

class ProjectPersistence;
class ProjectStore;
class UserDefaults;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kMinimumContentSize{1100, 700};
  // A saved frame counts as on a screen when at least this much of it, in
  // both directions, lies inside that screen's available area.
  static constexpr int kMinimumVisible = 64;

  explicit MainWindow(QWidget* parent = nullptr);

  // Makes `content` (the root view) the window's content, with the window
  // chrome behind it; the previous content is deleted.
  void setContent(QWidget* content);

  // Where the frame is kept; `defaults` must outlive the window.
  void rememberFrameIn(UserDefaults& defaults);
  // Applies the kept frame and maximised state; false when there is no
  // usable frame (none kept, unreadable, or off every screen).
  bool restoreFrame();
  // Writes the current frame; closing the window does it too.
  void saveFrame();

  // The title follows the open document from now on; both must outlive the
  // window.
  void followProject(ProjectStore& store, ProjectPersistence& persistence);
  // "<name>[*]": the document's name, else its file's, else "Untitled". The
  // window system shows it as "<name> — qor" (with the modified mark): Qt
  // adds the application's display name, so the title must not carry it too.
  static QString titleFor(const QString& name, const std::optional<QString>& file);

  // Whether `frame` shows enough of itself on one of `screens` (available areas).
  static bool isOnScreen(const QRect& frame, const QList<QRect>& screens);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  UserDefaults* defaults_ = nullptr;
};
