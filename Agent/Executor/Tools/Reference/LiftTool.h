#pragma once
// "lift_reference_element": cuts a picture out of one frame of a reference
// video into the project's library as an image asset. Logos,
// illustrations, photographs and 3-D renders are matched this way instead
// of being redrawn; the answer carries the asset's id with two ready
// placements, an image layer in canvas fractions and an <img> element at
// the project's canvas size, and the id is what "scaffold_from_study" takes
// in its "lifted" map.
//
// The picture is named either by a stored study ("studyId" and
// "pictureIndex" into its settled frame's pictures: the box, the moment,
// the name and the transparency default come from the study), or by a
// reference (as ReferenceResolution reads "url", "path" and "mediaId",
// with its fallbacks) with "atSeconds" and a "box" in frame fractions. A
// study is used when its id is in the store; the reference keys are then
// not looked at. Without a study the reference is resolved first, so its
// refusal comes before the question for the missing inputs.
//
// The work (Engine/Recreation/Lift): the frame at the moment, upright and
// at most Lift::kMaxFrameSide on its longer side; the box tightened onto
// the ink inside it; the crop; the flat background knocked out when asked
// or when the frame is no photograph; the PNG in liftedFolder(), named
// "<sanitised name>-<6 hex digits>.png"; the file imported to the library
// only. Input errors are plain {"error"} answers; every failure from the
// frame on goes through ToolFailure (not charged).
//
// Nothing is left behind by a call that does not succeed: a stop, a failed
// import or an asset that did not land removes the PNG it wrote, and the
// import writes the document only through the call's Edit (stopped with
// the call).
//
// Thread contract: main thread, the study store and the document included;
// the frame, the pixel work, the encoding and the write run on workers.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Library/MediaImport.h"
#include "Platform/Cancel.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/Media/MediaResult.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace LiftTool {

void registerTools(ToolBodies::Table& table);  // "lift_reference_element"

inline const QString kRequiredInputs = QStringLiteral(
    "studyId + pictureIndex, or url/path + atSeconds + box {x,y,w,h} (frame fractions) required");
inline const QString kNote = QStringLiteral(
    "Place it as the `layer` (canvas fractions, centre-anchored) or the `web` img in a document; "
    "scaffold_from_study takes lifted:{pictureIndex: mediaId}.");
inline const QString kDidNotLand = QStringLiteral("the lifted picture did not land in the library");

// <data>/lifted, created when missing. Nothing here prunes it.
QString liftedFolder();

// What a lift is made with (ReferenceSeams::lift). Tests replace parts;
// an empty member is the real one.
struct Seams {
  // The picture shown at `seconds` of the video at `path`, upright, at most
  // Lift::kMaxFrameSide on its longer side. On a worker.
  using Grab = std::function<MediaResult<FrameGrabber::Grab>(const QString& path, double seconds,
                                                             const CancelFlag& cancel)>;
  Grab grab;
  // The import's probe of the written PNG (MediaImport::prepare). On the
  // import's probe pool.
  std::function<MediaResult<MediaImport::Prepared>(int index, QUrl url)> prepare;
};

}  // namespace LiftTool
