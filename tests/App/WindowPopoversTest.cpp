// Every popover, menu, sheet and panel of the window opens and closes twice
// through real events (a click on what opens it, Escape on what opened),
// with the event loop's deferred deletions run between: what a closed
// popover took with it is never touched by the next opening. Run on the
// sanitizer build too, where a read of a freed or half-destroyed widget is
// a report rather than luck.

#include "AppInEditor.h"

#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Shell/CanvasColumn.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

namespace {

// The shown widget of that name in the window (or in one of its popovers).
QWidget* shownNamed(QWidget& window, const QString& name) {
  for (QWidget* w : window.findChildren<QWidget*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// What an opening put up over the window: a popup or a window-modal sheet.
QWidget* popupOrSheet() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::activeModalWidget();
}

TEST(WindowPopovers, EachOpensAndClosesTwiceThroughRealEvents) {
  UserDefaults::standard().setBool(QStringLiteral("qor.onboarded"), true);  // no introduction
  AppInEditor app;
  ASSERT_TRUE(app.show({1400, 860}, /*atOrigin=*/true));
  app.loadOneClip(/*select=*/true);
  CanvasColumn& canvas = *app.editor().canvas();
  QWidget& window = app.window();
  // Keys go where the keyboard is, as they do in use.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const auto library = [&]() -> QWidget* {
    QWidget* panel = canvas.librarySlot()->content();
    return panel && panel->isVisible() ? panel : nullptr;
  };
  const auto named = [&](const char* name) {
    return [&window, name] { return shownNamed(window, QString::fromLatin1(name)); };
  };
  const struct {
    const char* name;
    bool onHome;
    std::function<QWidget*()> opener;
    std::function<QWidget*()> opened = popupOrSheet;
  } cases[] = {
      {"projects menu", false, named("projectsMenuTrigger")},
      {"connect an agent", false, named("connectAgentButton")},
      {"library", false, named("libraryButton"), library},
      {"library's add-source menu", false,
       [&]() -> QWidget* {
         app.app.uiState()->setIsLibraryOpen(true);
         TestSupport::waitUntil([&] { return shownNamed(window, "libraryAddSource"); });
         return shownNamed(window, "libraryAddSource");
       }},
      {"ratio", false, named("ratioChip")},
      {"timecode", false, named("timecodePill")},
      {"shortcuts help", false, named("shortcutsButton")},
      {"export sheet", false, named("exportButton")},
      {"settings sheet", false, named("Settings")},
      {"sound browser", false, named("Sounds")},
      {"account menu", true, named("profileMenu")},
      {"connect an agent on the home", true, named("connectAgentButton")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app.uiState()->setIsShowingProjects(c.onHome);
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening == 1 ? "first opening" : "second opening");
      QWidget* opener = c.opener();
      ASSERT_TRUE(opener) << "nothing opens it";
      QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
      ASSERT_TRUE(TestSupport::waitUntil([&] { return c.opened(); })) << "never opened";
      const QPointer<QWidget> opened = c.opened();
      // To the window it is in, as the window system sends it: Qt hands it
      // to whatever holds the keyboard there when it arrives.
      QTest::keyClick(opened->window()->windowHandle(), Qt::Key_Escape);
      ASSERT_TRUE(TestSupport::waitUntil([&] { return !opened || c.opened() != opened; }))
          << "Escape left it open";
      // What the closing left to the event loop goes before the next opening.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The add-source menu's case opened the library; it closes with the case.
    app.app.uiState()->setIsLibraryOpen(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !library() && !popupOrSheet(); }));
  }
}

}  // namespace
