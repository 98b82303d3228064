#include "Agent/Executor/Tools/Support/EditToolServices.h"

#include "Engine/Footage/FootageNotes.h"
#include "Engine/Playback/WaveformCache.h"

namespace EditToolServices {

Services defaultServices() {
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

}  // namespace EditToolServices
