#pragma once
// "find_shots": the library's videos searched by what is in the picture.
// The body runs on the main thread: it reads the library once, splits the
// candidate videos into indexed (a sidecar exists) and pending, queues the
// pending ones with the visual index, and awaits the search, which runs on
// Qt's pool (the text encoding and the frame scoring), only over the
// indexed files.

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

// The neighbours the body calls (ToolServices::findShots).
struct Services {
  std::function<bool()> modelsInstalled;
  // A host for the models is set ("qor.visualModels.url").
  std::function<bool()> modelsConfigured;
  // The models' one-time download in bytes; none when not known.
  std::function<std::optional<qint64>()> downloadBytes;
  std::function<bool(const QUrl&)> indexed;  // the file's sidecar exists
  std::function<void(const QList<QUrl>&)> enqueue;
  // Runs off the main thread; throws VisualSearchError.
  std::function<Result<QList<VisualSearch::Hit>>(QString, QList<QUrl>, int, int)> search;
};
// The shared visual index, VisualModels and VisualSearch::search.
Services defaultServices();

void registerTools(ToolBodies::Table& table);  // "find_shots"

}  // namespace FindShotsTool
