#pragma once
// Timecode text for a time in seconds at a whole frame rate:
//   under an hour   "M:SS:FF"     (minutes not padded)   83.5 s @ 30  -> "1:23:15"
//   from an hour    "H:MM:SS:FF"                       3725.5 s @ 25 -> "1:02:05:12"
// Frames are floor(fps x fraction) and never reach fps, except that a time
// within a millionth of a frame before a frame's start reads as that frame:
// every k / fps, as a double, reads as frame k. Negative, NaN and infinite
// times format as 0; a rate below 1 shows frame 00.

#include <QString>

namespace Timecode {

QString format(double seconds, int fps);

}  // namespace Timecode
