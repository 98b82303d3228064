#pragma once
// The window the canvas screenshot tests photograph: the preview view on the
// app's dark background, 24 px in from the edges, with the inspector column
// at the right when asked for. `save` writes a picture of it into
// <build>/tests/screenshots/: under Xvfb (scripts/screenshot-canvas.sh) a
// grab of the X screen; on the offscreen platform, of what Qt drew.

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Canvas/PreviewView.h"
#include "UI/Inspector/InspectorPanel.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <functional>

class CanvasShotWindow {
 public:
  enum class Column { none, inspector };

  CanvasShotWindow(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine, QSize size,
                   Column column = Column::none)
      : engine_(engine) {
    window_.setAutoFillBackground(true);
    QPalette dark = window_.palette();
    dark.setColor(QPalette::Window, QorColors::bg);
    window_.setPalette(dark);
    preview = new PreviewView(store, ui, engine, &window_);
    int previewWidth = size.width() - 48;
    if (column == Column::inspector) {
      panel = new InspectorPanel({store, ui, engine}, &window_);
      panel->setGeometry(size.width() - InspectorPanel::kWidth, 0, InspectorPanel::kWidth,
                         size.height());
      previewWidth -= InspectorPanel::kWidth;
    }
    window_.move(0, 0);
    window_.resize(size);
    preview->setGeometry(24, 24, previewWidth, size.height() - 48);
  }

  // Shows the window; false when it was never exposed.
  bool show() {
    window_.show();
    return QTest::qWaitForWindowExposed(&window_);
  }

  // Asks the preview for frames until a grab of its surface satisfies
  // `shown` (pictures decode in the background), then lets it settle.
  bool waitForPicture(const std::function<bool(const QImage&)>& shown) {
    PreviewSurfaceView* host = preview->surfaceView();
    const bool ok = TestSupport::waitUntil([&] {
      engine_.markDirty();
      QTest::qWait(50);
      return shown(host->grab().toImage());
    });
    QTest::qWait(200);
    return ok;
  }

  bool save(const QString& fileName) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder)) return false;
    QApplication::processEvents();
    QPixmap shot = window_.screen()->grabWindow(0, 0, 0, window_.width(), window_.height());
    if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::bg) shot = window_.grab();
    return shot.toImage().save(folder + QLatin1Char('/') + fileName);
  }

  PreviewView* preview = nullptr;
  InspectorPanel* panel = nullptr;

 private:
  PreviewEngine& engine_;
  QWidget window_;
};
