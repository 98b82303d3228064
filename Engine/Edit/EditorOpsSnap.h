#pragma once
// The times a timeline drag or the razor can snap to.

#include "Engine/Model/ProjectState.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace EditorOps {

// Most bar lines one music clip contributes (the first ones from its in
// point): enough for a seven-hour clip at 240 bpm, and a bound on the work
// an absurd tempo or length can cause.
inline constexpr int kMaxBarLinesPerClip = 100000;

// Candidate times in seconds, in this order: 0 and the playhead; start and
// end of every video, audio and motion clip not in `excluding` (document
// order, one kind after the other); every marker; the in point, then the
// out point, when set; then the bar lines of every audio clip not excluded
// whose media has a tempo above 30 bpm in the library (the first asset
// listing a file wins), one line every 4 beats from the asset's first
// downbeat (0 when unknown), from the clip's in point (inclusive) to its out
// point (exclusive). Not sorted, not freed of duplicates. Callers compute it
// once per drag and pass the dragged ids as `excluding`.
QList<double> snapCandidates(const ProjectState& state, double playhead,
                             const QSet<QUuid>& excluding);

}  // namespace EditorOps
