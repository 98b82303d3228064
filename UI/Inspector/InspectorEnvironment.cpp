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

QorSliderBinding QorSliderBinding::audioField(ProjectStore& store, const QUuid& id,
                                              double AudioClip::*field, double missing) {
  return overStore(
      store,
      [&store, id, field, missing] {
        const qsizetype i = store.state().audio.indexOfId(id);
        return i < 0 ? missing : store.state().audio.at(i).*field;
      },
      [&store, id, field](double x) {
        ProjectState s = store.state();
        if (const qsizetype i = s.audio.indexOfId(id); i >= 0) s.audio[i].*field = x;
        store.setState(s);
      });
}

QorSliderBinding QorSliderBinding::clipField(ProjectStore& store, const QUuid& id,
                                             double VideoClip::*field, double missing,
                                             std::function<void()> after) {
  return overStore(
      store,
      [&store, id, field, missing] {
        const qsizetype i = store.state().clips.indexOfId(id);
        return i < 0 ? missing : store.state().clips.at(i).*field;
      },
      [&store, id, field, after = std::move(after)](double x) {
        ProjectState s = store.state();
        if (const qsizetype i = s.clips.indexOfId(id); i >= 0) s.clips[i].*field = x;
        store.setState(s);
        if (after) after();
      });
}
