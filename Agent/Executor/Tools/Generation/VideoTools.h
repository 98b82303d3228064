#pragma once
// The agent's video generation tools (VideoTools.cpp):
//
//   "preview_cut"          the last frame before a V1 cut and the first after
//                          it, side by side in one JPEG 360 px high, for the
//                          model to write a transition prompt from
//   "generate_transition"  a generated bridge between the two sides of a
//                          butted V1 cut: imported into the library, then
//                          inserted at the cut (everything from the cut on
//                          moves later by its length) as a provisional, muted
//                          clip with a video take group for the card
//   "refine_transition"    a new prompt for the newest live transition
//                          audition: one more take on the same group, started
//                          and left to the card
//   "generate_video"       a scene from words, or a library still brought to
//                          life, imported into the library only
//
// Frames are read from the project's own files (FrameCapture's project
// allowance). Every video request is asked in the project's canvas shape.
// The render can take minutes; after it the transition finds its cut again
// by the two clips' ids and inserts nothing when the cut moved or a clip is
// gone (the rendered file stays in the library for a retry).
//
// Undo: the import of a new file is one step; the bridge's insertion one
// more. Every write goes through EditTools::Edit and the import stops with
// the call, so a call abandoned by Stop or its watchdog writes nothing after
// its cancel; the video client's polling is cancelled with the call (its
// job's ".request" is kept for the next identical call).
//
// Thread contract: main thread; frames and stills are decoded on the
// thread pool.

#include "Agent/Executor/ToolResult.h"
#include "Agent/Executor/Tools/Support/VideoServices.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Model/ClipTransform.h"
#include "Engine/Model/ProjectState.h"
#include "Platform/Cancel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace VideoTools {

void registerTools(ToolBodies::Table& table);  // "preview_cut", "generate_video",
                                               // "generate_transition", "refine_transition"

// `Services` (ToolServices::video): Support/VideoServices.h.

// The two V1 clips of a cut, as the document held them when it was found.
struct CutPair {
  VideoClip before;
  VideoClip after;
};
// Either the pair or the failure to hand to the model.
struct CutResolution {
  std::optional<CutPair> pair;
  std::optional<QJsonObject> error;
};
// Finds the cut the input names: "atCutSeconds" (a number: the last
// neighbouring V1 pair whose first clip ends within 0.25 s of it and whose
// second starts within 0.05 s of that end), else "afterClipId" (the V1 clip,
// by its upper-case id, and the V1 clip starting within 0.05 s of its end).
// Fails with fewer than two V1 clips, or with the list of V1's butted cuts.
CutResolution resolveCutPair(const ProjectState& state, const QJsonObject& input);

// The two pictures scaled to 360 px high (widths rounded, halves away from
// zero) with a 6 px black stripe between them, as JPEG at 0.85; nothing
// when either does not decode or encoding fails.
std::optional<QByteArray> sideBySide(const QByteArray& leftJPEG, const QByteArray& rightJPEG);

// The answers the tools give, for tests and the card's wording.
namespace Text {
inline const QString transitionPromptRequired = QStringLiteral(
    "prompt required \u2014 describe the transition (e.g. 'the camera passes through a pane of "
    "glass')");
inline const QString scenePromptRequired =
    QStringLiteral("prompt required \u2014 describe the shot like a director of photography");
inline const QString tooFewClips = QStringLiteral("Need at least two clips on V1 to bridge a cut.");
inline const QString noCut =
    QStringLiteral("No clean butted cut there. Pass atCutSeconds matching one of these V1 cuts.");
inline const QString dissolveOnCut = QStringLiteral(
    "A cross-dissolve already sits on that cut \u2014 remove_transition first, then bridge it.");
inline const QString notAnImage = QStringLiteral("animateAssetId must be an IMAGE in the library");
inline const QString unreadableImage = QStringLiteral("Couldn't read that image");
inline const QString refinePromptRequired = QStringLiteral("prompt is required");
inline const QString nothingToRefine =
    QStringLiteral("There is no transition audition to refine. Use generate_transition first.");
inline const QString stillRendering =
    QStringLiteral("A take of this transition is still rendering; let it finish, then refine.");
inline const QString refineNote =
    QStringLiteral("Re-rendering on the same audition card; the user hears it there.");
inline const QString cutMoved = QStringLiteral(
    "The cut moved while the bridge was rendering, so nothing was inserted. The rendered bridge "
    "is in the library (mediaId): run preview_cut on the cut where it is now, then "
    "generate_transition there.");
inline const QString clipGone = QStringLiteral(
    "A clip of that cut was removed while the bridge was rendering, so nothing was inserted. The "
    "rendered bridge is in the library (mediaId).");
}  // namespace Text

}  // namespace VideoTools
