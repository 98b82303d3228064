#pragma once
// Keeps edit points out of spoken words, using the transcripts already
// cached for media files. Never starts a transcription and never waits.
// All times are seconds of the source file, not of the timeline.
//
// This build has no transcript cache yet, so every file is a file without a
// cached transcript and every question is answered with "no answer".

#include <QUrl>

#include <optional>

namespace SpeechGuard {

// nullopt when no transcript of the file is cached; true when `sourceTime`
// lies inside a spoken word by more than 0.03 s on both sides; false
// otherwise. Synchronous, main thread, never fails.
std::optional<bool> isMidWord(double sourceTime, const QUrl& url);

}  // namespace SpeechGuard
