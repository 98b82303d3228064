#include "Engine/Speech/SpeechGuard.h"

namespace SpeechGuard {

std::optional<bool> isMidWord(double /*sourceTime*/, const QUrl& /*url*/) {
  // No transcript cache exists in this build: no file has a cached
  // transcript, so there is nothing to answer from.
  return std::nullopt;
}

}  // namespace SpeechGuard
