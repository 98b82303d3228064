#include "UI/Library/LibraryClickAway.h"

#include "Engine/EditorState/EditorUIState.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

LibraryClickAway::LibraryClickAway(EditorUIState& ui, QObject* parent) : QObject(parent), ui_(ui) {
  qApp->installEventFilter(this);
}

LibraryClickAway::~LibraryClickAway() {
  if (qApp) qApp->removeEventFilter(this);
}

bool LibraryClickAway::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  QWidget* window = widget->window();
  if (!window || window != QApplication::activeWindow() || !ui_.isLibraryOpen()) return false;
  const QPointF at = widget->mapTo(window, press->position());
  if (ui_.libraryPanelFrame.contains(at) || ui_.libraryButtonFrame.contains(at)) return false;
  QPointer<EditorUIState> ui(&ui_);
  QTimer::singleShot(0, this, [ui] {
    if (ui) ui->setIsLibraryOpen(false);
  });
  return false;
}
