#include "Agent/Executor/Tools/Edit/EditToolServices.h"

#include "Engine/Footage/FootageNotes.h"
#include "Engine/Playback/WaveformCache.h"

namespace EditToolServices {

namespace {

Services defaults() {
  Services s;
  s.footageNote = [](const QUrl& media) -> std::optional<FootageNote> {
    const std::optional<FootageNotes::Notes> notes = FootageNotes::read(media);
    if (!notes) return std::nullopt;
    FootageNote note;
    if (notes->intelligence) note.editingPriority = notes->intelligence->editingPriority;
    return note;
  };
  s.safeCut = [](double sourceTime, QUrl media, double maxShift) {
    return SpeechGuard::nearestSafeCut(sourceTime, std::move(media), maxShift);
  };
  s.peaks = [](QUrl media) { return WaveformCache::shared().peaks(std::move(media)); };
  return s;
}

Services& slot() {
  static Services services = defaults();
  return services;
}

}  // namespace

const Services& current() { return slot(); }

Override::Override(Services services) : previous_(slot()) {
  if (services.footageNote) slot().footageNote = std::move(services.footageNote);
  if (services.safeCut) slot().safeCut = std::move(services.safeCut);
  if (services.peaks) slot().peaks = std::move(services.peaks);
}

Override::~Override() { slot() = std::move(previous_); }

}  // namespace EditToolServices
