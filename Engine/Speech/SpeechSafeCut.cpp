#include "Engine/Speech/SpeechSafeCut.h"

namespace SpeechGuard {

QCoro::Task<std::optional<SafeCut>> nearestSafeCut(double /*sourceTime*/, QUrl /*url*/,
                                                   double /*maxShift*/) {
  // No transcript cache exists in this build: nothing to move the cut by.
  co_return std::nullopt;
}

}  // namespace SpeechGuard
