#pragma once
// The sounds made so far, as the sound browser lists them: the music beds,
// sound effects and voice-overs of the sounds folder ("gen-" files ending
// exactly in ".mp3"), each with its decoded sidecar, newest first (a stable
// sort on createdAt, ties in listing order), at most kMaxRows. A file whose
// sidecar is missing, unreadable or does not decode is left out silently;
// a folder that cannot be listed lists nothing.
//
// Thread contract: load() touches no shared state and runs on any thread
// (the browser runs it on the pool); the rest are pure.

#include "Engine/Generation/AudioGen.h"

#include <QList>
#include <QString>

namespace SoundHistory {

inline constexpr int kMaxRows = 30;

struct Entry {
  QString path;  // the ".mp3" file; the entry's identity in the list
  AudioGen::Sidecar sidecar;
};

// Every listed sound of `folder`, sorted and cut to kMaxRows. Every
// matching sidecar is decoded before the cut.
QList<Entry> load(const QString& folder);

// The library name of a placed sound: "music: ", "vo: " or "sfx: " and the
// first four words of the prompt.
QString shortName(const AudioGen::Sidecar& sidecar);

// The row's length: whole seconds, fraction dropped, then "s" ("12s" for
// 12.9); empty without a length or for one that is not a finite count of
// seconds in range.
QString lengthText(const AudioGen::Sidecar& sidecar);

}  // namespace SoundHistory
