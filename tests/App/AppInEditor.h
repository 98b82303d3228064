// The start the wiring tests share: the application with its own store,
// editor state and preview, its main window shown in the editor, and a
// project of one clip.

#pragma once

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/MainWindow.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/RootView.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

struct AppInEditor {
  QorVideoApp app{*qApp};

  MainWindow& window() { return app.mainWindow(); }

  // Shows the window at `size` (top left on the screen when `atOrigin`)
  // and enters the editor.
  ::testing::AssertionResult show(QSize size = {1280, 800}, bool atOrigin = false) {
    if (atOrigin) window().move(0, 0);
    window().resize(size);
    window().show();
    if (!QTest::qWaitForWindowExposed(&window()))
      return ::testing::AssertionFailure() << "the main window was never shown";
    app.uiState()->setHasEnteredEditor(true);
    if (!qobject_cast<RootView*>(window().centralWidget()))
      return ::testing::AssertionFailure() << "the window's centre is not the root view";
    return ::testing::AssertionSuccess();
  }

  // Valid after a successful `show`.
  EditorView& editor() { return *qobject_cast<RootView*>(window().centralWidget())->editor(); }

  // Loads a project of one 4-second clip with no file ("Harbour at dusk")
  // and returns the clip; `select` makes it the selection.
  VideoClip loadOneClip(bool select = false) {
    ProjectState doc;
    VideoClip clip;
    clip.name = QStringLiteral("Harbour at dusk");
    clip.sourceDuration = 4;
    doc.clips = {clip};
    app.store().load(doc);
    if (select) app.uiState()->select({clip.id}, clip.id);
    return clip;
  }
};
