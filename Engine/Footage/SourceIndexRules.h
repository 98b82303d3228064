#pragma once
// The rules the background indexer of attached sources goes by, apart
// from its threads: which files it samples, when a file is done, how many
// workers a pass runs, when a worker waits, and the chat note of a pass.
//
// - Candidates: the scan's files that are neither pictures nor sound and
//   are downloaded (a cloud placeholder waits until it is).
// - A file is complete at a level when its store record has the file's
//   current size and modification time and either holds no frames (it was
//   tried and gave nothing), at least N frames, or an interval of at most
//   T s: N = 8, T = 1.01 coarsely (8 frames or fewer), else N = 48, T = 2.01.
//   The interval test covers short clips, which already reached the level's
//   finest spacing.
// - Width: 1 when the machine is seriously hot or saves power; otherwise
//   from the processor count c, 4 when c ≥ 12 else max(1, c / 3), doubled
//   while hurried (at most 8).
// - Pacing of one file: held (wait 5 s) when critically hot, or seriously
//   hot or saving power while not hurried; busy (wait 0.3 s) while playback
//   runs or, when not hurried, within 1.5 s of the last transport touch.
//
// Thread contract: pure functions.

#include "Engine/Footage/SourceStore.h"
#include "Engine/Sources/MediaSources.h"
#include "Platform/MachineState.h"

#include <QString>

#include <optional>

namespace SourceIndexRules {

inline constexpr int kCoarse = 8;
inline constexpr int kDense = 48;
inline constexpr int kMostWorkers = 8;
inline constexpr double kTouchQuiet = 1.5;  // seconds
inline constexpr double kHeldWait = 5.0;    // seconds
inline constexpr double kBusyWait = 0.3;    // seconds
inline constexpr int kNoteFiles = 20;       // a coarse pass of this many posts a note

bool isCandidate(const MediaSources::File& file);

bool isComplete(const std::optional<SourceStore::Record>& record, const SourceStore::Stamp& now,
                int frames);

int width(int processors, bool hurried, MachineState::Thermal thermal, bool lowPower);

enum class Pace { go, busy, held };
Pace pace(bool playing, double secondsSinceTouch, bool hurried, MachineState::Thermal thermal,
          bool lowPower);

// "looked through N clips on NAME — find_moments can search them now" for
// a coarse pass of at least kNoteFiles queued files; nothing otherwise.
std::optional<QString> note(int frames, qsizetype queued, const QString& sourceName);

}  // namespace SourceIndexRules
