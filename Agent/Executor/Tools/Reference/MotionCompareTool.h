#pragma once
// "compare_motion_to_reference": a motion clip that recreates one shot of a
// reference, checked against that shot at evenly spread moments. The clip
// (by its id text, exactly) is cut into n equal slices (n = "frames" held
// within 3…8, 5 by default) and the middle of each is paired with the same
// moment of the shot: reference times are the shot's start plus the clip
// moments, timeline times the clip's start plus them. The shot comparison
// (Engine/Recreation/StudyComparison) renders and measures both sides; the
// answer is its picture with a caption and a compact JSON digest:
//
//   "verdict"         the comparison's verdict lines (one replacement line
//                     when the study says its pixels are footage, followed
//                     by any left-out lines)
//   "pairs"           the measured pairs in their JSON form (notes emptied
//                     for a footage study)
//   "grammarNotes"    type and timing notes of the study, when any
//   "yourFrameReads"  the texts read in the user's frame, when the notes
//                     read it (possibly none)
//
// The shot's start is "referenceFromSeconds" when it is a number, else the
// study's; the reference file is the study's when "studyId" names a stored
// one ("url", "path" and "mediaId" are then ignored), else what
// ReferenceResolution makes of the input, its fallbacks on. A link is
// fetched through the last compared moment.
//
// The tool edits nothing and writes no file. A stopped call answers the
// stopped error; the comparison's renders stop at its next check.
//
// Thread contract: main thread, like every tool body; the comparison runs
// on the thread pool.

#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Recreation/VisionReaderRecords.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Recreation/StudyComparison.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace MotionCompareTool {

void registerTools(ToolBodies::Table& table);  // "compare_motion_to_reference"

inline const QString kTool = QStringLiteral("compare_motion_to_reference");
inline const QString kClipError = QStringLiteral("clipId of a motion clip required");
inline const QString kStartError = QStringLiteral("referenceFromSeconds or studyId required");
inline const QString kFootageDone = QStringLiteral(
    "the reference is footage with graphics over it: pixel measures do not apply; the type "
    "matches in size and place \u2014 done unless the look is off");
inline const QString kFootageJudge = QStringLiteral(
    "the reference is footage with graphics over it: pixel measures do not apply; judge by the "
    "grammarNotes");

inline constexpr int kDefaultMoments = 5;
inline constexpr int kMinMoments = 3;
inline constexpr int kMaxMoments = 8;

// The number of moments "frames" asks for: any JSON number, truncated, held
// within kMinMoments…kMaxMoments; kDefaultMoments for anything else.
int momentCount(const QJsonObject& input);
// The middles of `count` equal slices of a clip of `duration` seconds
// (at least 0.2).
QList<double> clipMoments(double duration, int count);

// What the type and timing notes of a study came to: the notes in order
// and the reading of the user's frame they worked from, if any.
struct GrammarOutcome {
  QStringList notes;
  std::optional<ReferenceVision::FrameReading> yourFrame;
};

// The services one call uses (ReferenceSeams::motionCompare); tests
// replace them, and an empty member is the real one. Both run on the main thread and are awaited
// there.
struct Services {
  using Compare = std::function<QCoro::Task<ReferenceShotStudy::Comparison>(
      QString referencePath, QList<double> referenceTimes, ProjectState state,
      QList<double> timelineTimes, CancelFlag cancel)>;
  // The real one is MotionGrammar::notes and its report slot.
  using Grammar = std::function<QCoro::Task<GrammarOutcome>(
      ToolContext context, StudyTools::StoredStudy study, MotionClip clip,
      std::shared_ptr<CancelSignal> cancel)>;
  Compare compare;
  Grammar grammar;
};

// The digest's "yourFrameReads" entries of a reading's texts.
QJsonArray frameReads(const ReferenceVision::FrameReading& reading);

}  // namespace MotionCompareTool
