#include "UI/Library/LibraryHost.h"

#include "Engine/EditorState/EditorUIState.h"
#include "UI/Shell/ColumnSlot.h"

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
    slot_.setContent(nullptr);
    return;
  }
  auto* state = new LibraryPanelState(store_, ui_, stateServices_());
  panel_ = new LibraryPanel(state, store_, ui_, panelServices_());
  slot_.setContent(panel_);
}
