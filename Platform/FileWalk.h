#pragma once
// Walking a folder tree fast, and the few facts about one file that Qt does
// not give: the space it takes on disk (sparse and cloud placeholder files
// take less than their size) and whether a folder is a mount point.
//
// The walk reads each folder once and visits its entries in the order the
// file system lists them, depth first (a folder's contents right after the
// folder). Hidden entries (a name beginning with ".") are never visited and
// links to folders are never entered, so the walk cannot loop. An entry is
// not stat'ed unless the visitor asks (`Entry::stat`), which keeps a walk
// over many files it does not want close to the cost of listing them.
// Folders deeper than kMaxDepth below the root are not entered (each level
// holds one open folder).
//
// Thread contract: plain functions; any thread. A walk blocks its caller
// for the length of the file-system work.

#include <QString>

#include <functional>
#include <optional>

namespace FileWalk {

struct Stat {
  qint64 size = 0;        // logical size in bytes
  qint64 allocated = 0;   // bytes allocated on disk (st_blocks × 512)
  qint64 modifiedMs = 0;  // content modification time, ms since the epoch (UTC)
  bool isDirectory = false;
};

// The file at `path` (links followed); nothing when it cannot be read.
std::optional<Stat> stat(const QString& path);

// `path` is a folder (not a link) on another file system than its parent
// folder: something is mounted there.
bool isMountPoint(const QString& path);

inline constexpr int kMaxDepth = 128;

enum class Step {
  next,          // go on (into the entry when it is a folder)
  skipChildren,  // go on, without entering this folder
  stop,          // end the walk
};

class Entry {
 public:
  const QString& name() const { return name_; }
  // The folder's path joined with the name.
  QString path() const;
  // A folder (a link to one is not).
  bool isDirectory() const { return isDirectory_; }
  // Depth below the root: its direct entries are at 1.
  int depth() const { return depth_; }
  // The entry's facts, links followed; nothing when they cannot be read
  // (a dangling link).
  std::optional<Stat> stat() const;

 private:
  friend struct Walker;
  int dirFd_ = -1;
  const QString* folder_ = nullptr;
  QString name_;
  QByteArray rawName_;
  bool isDirectory_ = false;
  int depth_ = 0;
};

// Visits every entry below `root`. False when `root` cannot be opened as
// a folder; folders below it that cannot be opened are passed over.
bool walk(const QString& root, const std::function<Step(const Entry&)>& visit);

}  // namespace FileWalk
