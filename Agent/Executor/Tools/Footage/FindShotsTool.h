#pragma once
// "find_shots": the library's videos searched by what is in the picture.
// The body runs on the main thread: it reads the library once, splits the
// candidate videos into indexed (a sidecar exists) and pending, queues the
// pending ones with the visual index, and awaits the search, which runs on
// Qt's pool (the text encoding and the frame scoring), only over the
// indexed files.

#include "Agent/Executor/Tools/Support/FootageServices.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Footage/VisualSearch.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace FindShotsTool {

inline constexpr int kDefaultLimit = 8;
inline constexpr int kMostShots = 20;
inline constexpr int kPerFile = 3;
inline constexpr int kPendingListed = 20;
inline constexpr double kWeakBelow = 0.05;

// `Services` (ToolServices::findShots): Support/FootageServices.h.

void registerTools(ToolBodies::Table& table);  // "find_shots"

}  // namespace FindShotsTool
