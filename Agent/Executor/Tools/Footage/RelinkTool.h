#pragma once
// "relink_to_sources" (RelinkTool.cpp): library items and timeline clips
// cut on numbered edit proxies ("0250", "0250 wide") repointed at the camera
// originals in a folder the agent names (DSC_0250.MOV or 0250.MOV there).
// Main thread; the folder is read and the camera files probed off it.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace RelinkTool {

void registerTools(ToolBodies::Table& table);  // "relink_to_sources"

// Item entries in one answer (the counts are not capped).
inline constexpr int kMaxItems = 30;
// How far a camera file may fall short of a clip's source end and still
// take the clip: the rounding of a container's stated length, no more.
inline constexpr double kLengthSlack = 0.001;

// The clip number of a camera name, or nothing for another name. A camera
// name's first word (split at spaces, empty pieces skipped; the whole name
// when there is none) is exactly four characters as the reader counts
// them, each a number by Unicode's classes: "0250" and "0250 wide" give
// "0250"; "A0250", "0250.mov", "025" and "02500" are no camera names.
std::optional<QString> clipNumber(const QString& name);

// The entries of one camera folder, looked up by the four spellings of a
// clip number's file ("DSC_<n>.MOV", "DSC_<n>.mov", "<n>.MOV", "<n>.mov")
// in any letter case, as a card formatted on another system may hold them
// ("dsc_0250.mov") on a file system that tells case apart.
class CameraFolder {
 public:
  explicit CameraFolder(const QStringList& entries);
  // The entries that may hold clip `number`, best first: the "DSC_" name
  // before the bare number; for each, the exact ".MOV" spelling, then
  // ".mov", then any other letter case (by name).
  QStringList candidates(const QString& number) const;

 private:
  QHash<QString, QStringList> byFolded_;  // case-folded name -> entries, sorted
};

}  // namespace RelinkTool
