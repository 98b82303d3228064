#pragma once
// Small media files for the composition build, made with ffmpeg once per
// test process in its sandbox. Empty path when ffmpeg failed.

#include "Engine/Composition/QorCompositor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class VideoCompositionRenderer;

namespace BuildFixtures {

// "tone10.mp4": 10 s, 64×36 at 5 fps H.264 with a 1 kHz AAC tone.
// "picture10.mp4": 10 s, 64×36 at 5 fps, no sound.
// "sound10.wav": 10 s of a 1 kHz tone.
// "turned.mp4": 2 frames of 1920×1080 marked to turn a quarter clockwise.
// "flat.mp4": the same 2 frames, not turned.
// "still.png": one picture.
QString path(const QString& name);

// A flat-colour movie, 64×36 at 30 fps H.264 with B-frames, `seconds` long,
// named `name` in the sandbox; made once.
QString flatMovie(const QString& name, const QString& colour, int seconds);

// What a renderer delivered for its first `count` frames: their indexes in
// delivery order and the colour at the centre of each (64×36) picture.
struct Rendered {
  std::optional<CompositorError> error;
  QList<int64_t> order;
  QList<QColor> centres;
};
Rendered renderCentres(VideoCompositionRenderer& renderer, int64_t count);

}  // namespace BuildFixtures
