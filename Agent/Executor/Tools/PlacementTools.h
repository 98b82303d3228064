#pragma once
// "get_media_library" pages through the project's media library;
// "add_media_to_timeline" lays one library item (or a range of it) on the
// timeline as one undo step:
//
//   item kind   condition                       becomes
//   sound       has sound, no picture           an audio item on a free lane
//   still       otherwise, an image             an overlay motion clip (one image layer)
//   picture     everything else                 a video clip, with a linked audio item
//                                               when the file also has sound
//
// The placement reports where the item landed in the document, after the
// magnetic primary track packed it. A picture's sound goes only to an
// unlocked lane free over the clip's span; without one it stays in the clip
// (unmuted, unlinked) and the result says so.
//
// Thread contract: main thread; synchronous bodies.

#include "Engine/Model/ProjectState.h"

namespace PlacementTools {

// The first video track from `from` up to 7 that is unlocked and holds no
// video or motion clip over [start, start + duration) (strict comparisons,
// motion clips at least 0.2 s long); 7 when none is, or when `from` is 8.
int freeVideoTrack(int from, double start, double duration, const ProjectState& state);

}  // namespace PlacementTools
