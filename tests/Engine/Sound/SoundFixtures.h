#pragma once
// Generated sound files for the sound-analysis tests, written into this
// test process's sandbox: click tracks, tones and noise made with the
// ffmpeg command, speech made with espeak-ng.

#include <QString>

namespace SoundFixtures {

// A path in the sandbox's sound folder (the folder is made).
QString file(const QString& name);

// A click track: a 15 ms 1 kHz burst on every beat from 0 s on,
// `seconds` long, at 44.1 kHz mono. With `accentBars` only every fourth
// click (from the first) has the full amplitude, the others half of it.
// Empty when ffmpeg failed.
QString clicks(const QString& name, double bpm, double seconds, double amplitude = 0.8,
               bool accentBars = false);
// An ffmpeg lavfi audio source expression written to a 44.1 kHz WAV.
QString lavfi(const QString& name, const QString& source);
// espeak-ng reading `text`; empty when espeak-ng is missing or failed.
QString speech(const QString& name, const QString& text);
// Files joined one after another (ffmpeg's concat filter), 44.1 kHz mono.
QString joined(const QString& name, const QString& first, const QString& second);

}  // namespace SoundFixtures
