#pragma once
// Small media files for the composition build, made with ffmpeg once per
// test process in its sandbox. Empty path when ffmpeg failed.

#include <QString>

namespace BuildFixtures {

// "tone10.mp4": 10 s, 64×36 at 5 fps H.264 with a 1 kHz AAC tone.
// "picture10.mp4": 10 s, 64×36 at 5 fps, no sound.
// "sound10.wav": 10 s of a 1 kHz tone.
// "turned.mp4": 2 frames of 1920×1080 marked to turn a quarter clockwise.
// "flat.mp4": the same 2 frames, not turned.
// "still.png": one picture.
QString path(const QString& name);

}  // namespace BuildFixtures
