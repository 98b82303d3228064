#pragma once
// What the frame composer calls to draw a motion placement: the renderer's
// image() with the placement's spec, the clip-local time, the render size,
// the placement's exact flag and its asset table. Installed by the app with
// FrameComposer::setMotionRenderer, for export and preview alike.
//
// Any thread.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

#include <QHash>
#include <QImage>
#include <QSize>

namespace MotionRenderer {

// Looks an asset id up in `urls`: as written, else as the id's canonical
// text (a UUID in another case or with braces).
AssetURLProvider assetLookup(QHash<QString, QUrl> urls);

// The frame of `placement` at `localSeconds`; a null image when it draws
// nothing.
QImage placementImage(const QorMotionPlacement& placement, double localSeconds, QSize canvas);

}  // namespace MotionRenderer
