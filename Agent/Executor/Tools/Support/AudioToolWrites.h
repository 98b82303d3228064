#pragma once
// The document writes the audio generation and analysis tools end in, and
// the pure pieces of their inputs. Each write is a function of the document,
// changed in place, and the values its tool has already read and kept in
// range; the tool makes it as one undoable change (EditTools::Edit), so a
// write that finds nothing to change records no step. A clip is the first
// audio clip with the id; a library item the first with the URL. No write
// touches anything else: no timeline position, track, gain, link or label.
//
// Main thread (the writes run inside the tool's change).

#include "Engine/Generation/CompositionPlan.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace AudioToolWrites {

// The length a music bed is asked for when `windowSeconds` (L) of it will
// play: L plus handles of 35 % of L, at least 12 s and at most 40 s, and
// never more than 300 s in all.
double musicSourceSeconds(double windowSeconds);

// One entry of "sections": "style" must be a string (empty allowed), else
// nothing; "name" and "lyrics" when strings; "lengthSeconds" when a number
// (unchecked: 0 or below passes), else 15 s. Other keys are ignored.
std::optional<AudioGen::MusicSection> section(const QJsonObject& entry);
// The "sections" input: nothing unless it is a list of objects; otherwise
// the entries that yield a section, in order (possibly none).
std::optional<QList<AudioGen::MusicSection>> sections(const QJsonValue& input);

// The analysed tempo onto the library item of `url`: its `bpm` and
// `firstDownbeatSec`.
void writeTempo(ProjectState& state, const QUrl& url, double bpm, double firstDownbeatSec);

// What the music bed's clip is set to.
struct BedSettings {
  double volume = 0.35;      // linear
  double fadeIn = 1.5;       // seconds
  double fadeOut = 2;        // seconds
  double lengthSeconds = 0;  // the window asked for
};
// The placed music bed: level and fades, the file from its start for the
// smaller of the item's duration and the window, marked provisional.
void writeMusicBed(ProjectState& state, const QUuid& clipID, const MediaAsset& item,
                   const BedSettings& bed);

// The placed sound effect's level; nothing else (no fades, no trim, not
// provisional).
void writeSoundEffect(ProjectState& state, const QUuid& clipID, double volume);

// The placed voice-over: its level, fades of 0.05 s, marked provisional.
void writeVoiceOver(ProjectState& state, const QUuid& clipID, double volume);

}  // namespace AudioToolWrites
