#pragma once
// The asset table of a motion placement as the renderer asks for it. The
// placement itself is drawn through the composition's render services
// (Engine/Composition/RenderServices.h), for export and preview alike.
//
// Any thread.

#include "Engine/MotionRenderer/MotionRenderer.h"

#include <QHash>
#include <QString>
#include <QUrl>

namespace MotionRenderer {

// Looks an asset id up in `urls`: as written, else as the id's canonical
// text (a UUID in another case or with braces).
AssetURLProvider assetLookup(QHash<QString, QUrl> urls);

}  // namespace MotionRenderer
