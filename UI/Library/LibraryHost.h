#pragma once
// Puts the library panel into the canvas column's slot while the editor
// state says the library is open, and drops it when it closes, so every
// opening starts afresh (the project, an empty query, nothing selected)
// over a new LibraryPanelState. Escape in the panel closes it. Main thread.

#include "Engine/Library/LibraryPanelState.h"
#include "UI/Library/LibraryPanel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ColumnSlot;
class EditorUIState;
class ProjectStore;

class LibraryHost : public QObject {
  Q_OBJECT

 public:
  LibraryHost(ColumnSlot& slot, ProjectStore& store, EditorUIState& ui,
              std::function<LibraryPanelState::Services()> stateServices,
              std::function<LibraryPanel::Services()> panelServices, QObject* parent = nullptr);

  LibraryPanel* panel() const { return panel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  ColumnSlot& slot_;
  ProjectStore& store_;
  EditorUIState& ui_;
  std::function<LibraryPanelState::Services()> stateServices_;
  std::function<LibraryPanel::Services()> panelServices_;
  QPointer<LibraryPanel> panel_;
};
