#include "UI/Timeline/ClipFade.h"

#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipHandles.h"

ClipFade::ClipFade(ProjectStore& store, bool audio, const QUuid& id, EditorOps::TrimEdge edge,
                   double seconds, double maxSeconds)
    : store_(store), audio_(audio), id_(id), edge_(edge), start_(seconds), max_(maxSeconds) {}

ClipFade::~ClipFade() {
  if (!ended_) finish();
}

bool ClipFade::setFade(ProjectState& state, bool audio, const QUuid& id,
                       std::optional<double> fadeIn, std::optional<double> fadeOut) {
  auto apply = [&](auto& item) {
    if (fadeIn) item.fadeIn = *fadeIn;
    if (fadeOut) item.fadeOut = *fadeOut;
  };
  if (audio) {
    const qsizetype i = state.audio.indexOfId(id);
    if (i < 0) return false;
    apply(state.audio[i]);
  } else {
    const qsizetype i = state.clips.indexOfId(id);
    if (i < 0) return false;
    apply(state.clips[i]);
  }
  return true;
}

void ClipFade::change(qreal dx, qreal pps) {
  if (ended_) return;
  if (!base_) base_ = store_.state();
  const double length = ClipHandles::fadeLength(edge_, start_, dx, pps, max_);
  ProjectState next = store_.state();
  const bool leading = edge_ == EditorOps::TrimEdge::leading;
  setFade(next, audio_, id_, leading ? std::optional<double>(length) : std::nullopt,
          leading ? std::nullopt : std::optional<double>(length));
  store_.setState(next);
}

void ClipFade::finish() {
  if (ended_) return;
  ended_ = true;
  if (base_) store_.commitLive(*base_);
}
