#pragma once
// Keeps edit points out of spoken words, using the transcripts already
// cached for media files (Transcription::cached). Never starts a
// transcription and never waits on the network. All times are seconds of
// the source file, not of the timeline.
//
// The speech map of a file (SpeechMap::Entry) is built once per identity
// and kept in a small cache, emptied whole when it holds more than 16 maps.
// The identity is "path|size|mtime" of the media file, the transcript
// route's suffix and the modification time of the transcript file itself,
// so a new transcript, or a switch of route, builds a fresh map. A file
// without a readable cached transcript with words has no map (and nothing
// is cached, so a transcript that arrives later is picked up).
//
// Main thread only: the cache has no lock.

#include "Engine/Speech/SpeechMap.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace SpeechGuard {

// The speech map of `url`'s file; nullopt without a cached transcript.
std::optional<SpeechMap::Entry> entry(const QUrl& url);

// The identity the map cache keys on.
QString identity(const QUrl& url);

// nullopt when the file has no speech map; true when `sourceTime` lies
// inside a spoken word by more than 0.03 s on both sides; false otherwise.
std::optional<bool> isMidWord(double sourceTime, const QUrl& url);

// SpeechMap::nearestGapMidpoint over the file's map; nullopt without one.
std::optional<SafeCut> nearestGapMidpoint(double sourceTime, const QUrl& url, double maxShift);

// Maps held (tests).
int cachedMaps();

}  // namespace SpeechGuard
