#pragma once
// What kind of piece a reference is, from its framing and pacing: faces
// seldom on screen make a montage when cut fast (above 25 cuts a minute)
// and scenery otherwise; faces on screen most of the time and large enough
// a talking head; faces in under a third of the frames with fast cutting
// (above 18 a minute) a montage; anything else mixed.
//
// Thread contract: pure; any thread.

#include "Engine/MeasureRecords/Motion.h"
#include "Engine/MeasureRecords/Shot.h"

#include <optional>

namespace StyleReference {

// Absent when framing is (a still, or a video whose detail frames failed).
std::optional<Format> format(const std::optional<Framing>& framing,
                             const std::optional<Pacing>& pacing);

}  // namespace StyleReference
