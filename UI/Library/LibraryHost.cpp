#include "UI/Library/LibraryHost.h"

#include "Engine/EditorState/EditorUIState.h"
#include "UI/Common/ColumnSlot.h"

#include <QKeyEvent>
#include <QTimer>

LibraryHost::LibraryHost(ColumnSlot& slot, ProjectStore& store, EditorUIState& ui,
                         std::function<LibraryPanelState::Services()> stateServices,
                         std::function<LibraryPanel::Services()> panelServices, QObject* parent)
    : QObject(parent),
      slot_(slot),
      store_(store),
      ui_(ui),
      stateServices_(std::move(stateServices)),
      panelServices_(std::move(panelServices)) {
  connect(&ui_, &EditorUIState::isLibraryOpenChanged, this, &LibraryHost::follow);
  follow();
}

void LibraryHost::follow() {
  if (ui_.isLibraryOpen() == bool(panel_)) return;
  if (!ui_.isLibraryOpen()) {
    // The filter goes first: the panel's destructor sends events (its
    // children leave) that would reach it with the panel half destroyed.
    panel_->removeEventFilter(this);
    slot_.setContent(nullptr);
    return;
  }
  auto* state = new LibraryPanelState(store_, ui_, stateServices_());
  panel_ = new LibraryPanel(state, store_, ui_, panelServices_());
  // Escape closes the panel also while its search field holds the keys: the
  // field leaves Escape to its parents (the editor's Escape command closes
  // the panel otherwise).
  panel_->installEventFilter(this);
  slot_.setContent(panel_);
}

bool LibraryHost::eventFilter(QObject* watched, QEvent* event) {
  // The type first: comparing with panel_ reads it as a LibraryPanel, which
  // a panel that some other owner is destroying no longer is.
  if (event->type() == QEvent::KeyPress && watched == panel_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    // On the next turn: closing deletes the panel this event is inside.
    QTimer::singleShot(0, this, [this] { ui_.setIsLibraryOpen(false); });
    return true;
  }
  return QObject::eventFilter(watched, event);
}
