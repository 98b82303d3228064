#include "UI/MainWindow.h"

#include "Design/QorTheme.h"
#include "Design/WindowChrome.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace {

const QString kFrameKey = QStringLiteral("qor.window.frame");
const QString kMaximizedKey = QStringLiteral("qor.window.maximized");

// "x,y,width,height"; nullopt when the text is not four integers with a
// positive size.
std::optional<QRect> parseFrame(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts.at(i).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("qor"));
  // Its own palette too, so the window stays dark even where the
  // application palette is the desktop's.
  setPalette(QorTheme::darkPalette());
  setContent(new QWidget(this));
}

void MainWindow::setContent(QWidget* content) {
  if (content->objectName().isEmpty()) content->setObjectName(QStringLiteral("rootView"));
  // The minimum belongs to the content, so a menu bar adds to the window.
  content->setMinimumSize(kMinimumContentSize);
  setCentralWidget(content);
  // The chrome fills the window with the background colour; the content
  // draws over it.
  auto* chrome = new ChromeView(content);
  chrome->lower();
}

void MainWindow::rememberFrameIn(UserDefaults& defaults) { defaults_ = &defaults; }

QString MainWindow::titleFor(const QString& name, const std::optional<QString>& file) {
  QString shown = name.trimmed();
  if (shown.isEmpty() && file) shown = QFileInfo(*file).completeBaseName();
  if (shown.isEmpty()) shown = QStringLiteral("Untitled");
  return shown + QStringLiteral("[*]");
}

void MainWindow::followProject(ProjectStore& store, ProjectPersistence& persistence) {
  const auto follow = [this, &store, &persistence] {
    const QString title = titleFor(store.state().name, persistence.currentURL());
    if (windowTitle() != title) setWindowTitle(title);
    setWindowModified(persistence.isModified());
  };
  connect(&store, &ProjectStore::stateChanged, this, follow);
  connect(&persistence, &ProjectPersistence::currentURLChanged, this, follow);
  connect(&persistence, &ProjectPersistence::modifiedChanged, this, follow);
  follow();
}

bool MainWindow::isOnScreen(const QRect& frame, const QList<QRect>& screens) {
  for (const QRect& area : screens) {
    const QRect shared = area.intersected(frame);
    if (shared.width() >= std::min(kMinimumVisible, frame.width()) &&
        shared.height() >= std::min(kMinimumVisible, frame.height()))
      return true;
  }
  return false;
}

bool MainWindow::restoreFrame() {
  if (!defaults_) return false;
  const std::optional<QRect> frame = parseFrame(defaults_->string(kFrameKey));
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const bool usable = frame && isOnScreen(*frame, screens);
  if (usable) setGeometry(*frame);
  if (defaults_->boolValue(kMaximizedKey)) setWindowState(windowState() | Qt::WindowMaximized);
  return usable;
}

void MainWindow::saveFrame() {
  if (!defaults_) return;
  // The frame the window returns to when it is no longer maximised.
  const QRect frame = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (frame.isValid())
    defaults_->setString(kFrameKey, QStringLiteral("%1,%2,%3,%4")
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height()));
  defaults_->setBool(kMaximizedKey, isMaximized());
  defaults_->sync();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (isVisible()) saveFrame();
  QMainWindow::closeEvent(event);
}
