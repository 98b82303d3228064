#pragma once
// Type specimens and font matches of a reference's leading text systems:
// for at most three systems (screen content and lettering under 0.02 of the
// frame high are passed over and do not count), the best specimen-table
// line of the system's band or the bands beside it whose height is within
// 0.6…1.6 × the system's is cut out of the full-size frame (or the sampled
// one when that cannot be read again), saved with its ink mask in the
// specimens folder, and ranked against the font catalogue (five best, a
// title when the role is "title" or the system is in capitals).
//
// File names: "<milliseconds since 1970>-<role>-<index>-<4 hex digits>",
// the last random, drawn again while files of that name exist, so analyses
// in the same second (or the same millisecond) never write over files an
// earlier record points at. A file is written whole or not at all
// (FontMatch::saveSpecimen/saveMask).
//
// Thread contract: addSpecimens() runs on the thread that awaits it (the
// ranking starts on the main thread); the frame source does its blocking
// work elsewhere.

#include "Engine/StyleReference/TextSystems.h"
#include "Engine/Typography/FontMatch.h"

#include <QCoroTask>

#include <functional>

namespace StyleReference {

inline constexpr int kRankedSystems = 3;
inline constexpr int kFontMatches = 5;

// The full-size frame shown at a time; a null image when it cannot be read.
using FullFrameSource = std::function<QCoro::Task<QImage>(double seconds)>;
// The catalogue's best fonts for a mask of `text`.
using FontRanker = std::function<QCoro::Task<QList<FontMatch::Candidate>>(
    FontMatch::Mask mask, QString text, int weightClass, bool isTitle)>;

// FontMatch::rank with no extra families and kFontMatches.
FontRanker catalogueRanker();

// A specimen file name for the system at `index` of the ordered list.
QString specimenName(const QString& role, int index);

// The specimen-table entry a system's specimen is cut from; none when no
// entry of its bands fits its height.
const SpecimenEntry* specimenEntry(const TextSystem& system, const SpecimenTable& table);

QCoro::Task<QList<TextSystem>> addSpecimens(QList<TextSystem> systems, SpecimenTable table,
                                            FullFrameSource fullFrame, FontRanker ranker);

}  // namespace StyleReference
