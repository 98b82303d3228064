#include "Engine/Playback/BlankVideo.h"

namespace BlankVideo {

QCoro::Task<void> pregenerate() { co_return; }

}  // namespace BlankVideo
