#include "Design/WindowChrome.h"

#include "Design/QorColors.h"

#include <QEvent>
#include <QMainWindow>

ChromeView::ChromeView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(0, 0);
  applyToWindow();
}

void ChromeView::configure(QWidget& window) {
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QorColors::bg);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setAttribute(Qt::WA_TranslucentBackground, false);
  if (auto* main = qobject_cast<QMainWindow*>(&window); main && main->centralWidget())
    main->centralWidget()->setAutoFillBackground(false);
}

bool ChromeView::event(QEvent* event) {
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::ParentChange) applyToWindow();
  return result;
}

void ChromeView::applyToWindow() {
  if (!parentWidget()) return;  // no window: nothing to configure
  QWidget* window = this->window();
  configure(*window);
  configured_ = window;
}
