#pragma once
// Internal to Platform/Media: source time, the one clock of a file that
// every reader of its pictures and its sound uses.
//
// Source second 0 is the earliest start of the file's picture track
// (FormatContext::videoStream) and its sound track (audioStream): where its
// first picture is shown or its first sample is heard. A stream that starts
// later (an edit list or Matroska timestamps that delay the sound or the
// picture) starts that much after 0, so sound and picture stay together
// whichever one is read, trimmed or exported. An image, or a file whose
// streams give no start, starts at 0.
//
// A sound stream's start is its first heard sample: Matroska counts the
// samples the Opus decoder drops (its codec delay, the pre-skip) in the
// stream's start, other containers do not. Readers' decoders must set
// `pkt_timebase`, so that the times of their first frames move past the
// samples the decoder drops, as the start here does.

#include "Platform/Media/FormatOpen.h"

#include <cstdint>

namespace SourceClock {

// Where source second 0 lies in the time base of `stream` of `fc` (an
// index of one of its streams): a pts minus this is the source time.
int64_t startIn(const FormatContext& fc, int stream);

// The source seconds of `pts` (time base of `stream`); NaN for
// AV_NOPTS_VALUE.
double secondsOf(const FormatContext& fc, int stream, int64_t pts);

// `seconds` of source time (NaN counts as 0) as a timestamp of `stream`,
// for seeking; saturating. `nearest` rounds to the nearest tick, `down` to
// the tick at or before the time (the picture shown then, where every
// picture is a keyframe).
enum class Rounding { nearest, down };
int64_t timestampOf(const FormatContext& fc, int stream, double seconds,
                    Rounding rounding = Rounding::nearest);

}  // namespace SourceClock
