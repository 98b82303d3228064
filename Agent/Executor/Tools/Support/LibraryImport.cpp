#include "Agent/Executor/Tools/Support/LibraryImport.h"

#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Cancel.h"

namespace LibraryImport {

using EditTools::Edit;

MediaImport::Services stoppable(const Edit& edit) {
  MediaImport::Services services = MediaImport::defaultServices();
  services.stopped = [edit] { return edit.cancelled(); };
  return services;
}

std::optional<MediaAsset> inLibrary(const ProjectState& state, const QUrl& url) {
  for (const MediaAsset& a : state.library)
    if (a.url == url) return a;
  return std::nullopt;
}

bool isCancel(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<Imported> generatedAudio(QPointer<ProjectStore> store, Edit edit,
                                     AudioGen::GeneratedAudio audio) {
  Imported out;
  if (!store || edit.cancelled()) {
    out.stopped = true;
    co_return out;
  }
  ProjectStore scratch;
  scratch.load(store->state());
  std::optional<MediaAsset> asset;
  try {
    QCoro::Task<MediaAsset> importing = AudioGen::importGenerated(audio, &scratch);
    asset = co_await std::move(importing);
  } catch (...) {
    out.error = std::current_exception();
    co_return out;
  }
  if (!store) {
    out.stopped = true;
    co_return out;
  }
  if (const std::optional<MediaAsset> held = inLibrary(store->state(), asset->url)) {
    out.asset = held;
    co_return out;
  }
  const MediaAsset added = *asset;
  if (edit.apply(*store, [&added](ProjectState& s) { s.library.append(added); }) ==
      Edit::Outcome::cancelled) {
    out.stopped = true;
    co_return out;
  }
  out.asset = added;
  co_return out;
}

}  // namespace LibraryImport
