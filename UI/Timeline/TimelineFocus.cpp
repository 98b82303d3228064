#include "UI/Timeline/TimelineFocus.h"

#include <QApplication>
#include <QWidget>

namespace TimelineFocus {

void clear() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

}  // namespace TimelineFocus
