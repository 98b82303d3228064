#include "Agent/Executor/Tools/EditToolServices.h"

#include "Engine/Playback/WaveformCache.h"

namespace EditToolServices {

namespace {

Services defaults() {
  Services s;
  // The footage notes of media files are not written by this build.
  s.footageNote = [](const QUrl&) -> std::optional<FootageNote> { return std::nullopt; };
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
