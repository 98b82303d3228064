#pragma once
// "find_repeated_takes" (TakesTool.cpp): the lines said more than once in
// one file, as TakeDetection groups and scores them from the file's cached
// transcript, kept to the stretch a timeline item uses and given in its
// time basis. It never transcribes and never changes the document. Main
// thread; reading the cached transcript and the detection run on the
// footage pool.

#include "Agent/Executor/Tools/Footage/TranscriptTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Speech/TakeDetection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace TakesTool {

void registerTools(ToolBodies::Table& table);  // "find_repeated_takes"

// What detection is asked for: word-set similarity with a group's first
// take, and how many seconds after its end a later take may start.
inline constexpr double kSimilarity = 0.6;
inline constexpr double kNeighbourhood = 90;
// A take's text in the answer, in characters as the reader sees them.
inline constexpr qsizetype kTextCharacters = 140;

// The file the takes come from, the source range kept (a library file
// keeps all of it) and how its times are reported.
struct Target {
  QUrl file;
  TranscriptTools::Span span;
  QString timeBasis;
};

// The answer for detection's `groups` over `target`: each group's takes
// that overlap the kept range, groups left with fewer than two dropped,
// flags and scores as detection set them (so a group whose recommended
// take lies outside the range recommends none).
QJsonObject answer(const QList<TakeDetection::Group>& groups, const Target& target);

}  // namespace TakesTool
