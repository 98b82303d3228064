#include "UI/Inspector/InspectorEnvironment.h"

#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/QorSliderBinding.h"
#include "UI/Inspector/VideoCardServices.h"

InspectorEnvironment::InspectorEnvironment(ProjectStore& store, EditorUIState& ui,
                                           PreviewEngine& engine,
                                           std::shared_ptr<VideoCardServices> cards)
    : store(store), ui(ui), engine(engine), cards(std::move(cards)) {
  if (!this->cards) this->cards = VideoCardServices::standard();
}

void InspectorEnvironment::playbackRefresh() const { engine.update(store.state()); }

QorSliderBinding QorSliderBinding::overStore(ProjectStore& store, std::function<double()> get,
                                             std::function<void(double)> set) {
  QorSliderBinding b;
  b.get = std::move(get);
  b.set = std::move(set);
  b.beginBase = [&store] { return store.state(); };
  b.commit = [&store](const ProjectState& base) { store.commitLive(base); };
  return b;
}
