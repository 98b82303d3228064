#pragma once
// The razor's pointer: a small blade, 26 × 26 points, its hot spot at the
// middle of the cutting edge (13, 22). Drawn once and shared.

#include "Engine/EditorState/EditorCursor.h"

namespace RazorBladeCursor {

inline constexpr int kSize = 26;
inline constexpr QPoint kHotSpot{13, 22};

// The picture (transparent around the blade) with its hot spot.
const EditorCursor& cursor();

}  // namespace RazorBladeCursor
