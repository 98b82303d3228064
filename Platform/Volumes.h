#pragma once
// Where removable and network volumes live on this system, and which of them
// are mounted now.
//
// A volume is a folder directly inside one of the volume roots: /media/<user>
// and /run/media/<user> (where the desktop mounts drives) and /mnt (where
// people mount by hand). Its name is that folder's name. A path lies on the
// volume whose folder it is or lies under; any other path is on this
// computer's own disks. Whether a volume is mounted is read from the
// kernel's mount table (/proc/self/mounts); a table that cannot be read
// falls back to whether the volume's folder exists.
//
// Thread contract: plain functions, any thread. The layout (the roots and
// the mount table's path) is process-wide, read under a lock; tests replace
// it for a scope with ScopedLayout.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Volumes {

struct Layout {
  QStringList roots;   // cleaned absolute folders, no trailing slash
  QString mountTable;  // a file in the format of /proc/self/mounts
};

// The system's: /media/<user>, /run/media/<user>, /mnt and /proc/self/mounts.
Layout systemLayout();
Layout layout();

// Replaces the layout until it goes out of scope (tests).
class ScopedLayout {
 public:
  explicit ScopedLayout(Layout layout);
  ~ScopedLayout();
  ScopedLayout(const ScopedLayout&) = delete;
  ScopedLayout& operator=(const ScopedLayout&) = delete;

 private:
  Layout old_;
};

// The volume a path lies on: its root and the folder's name exactly as it
// is on disk (untrimmed). None for a root itself or a path outside them.
struct Location {
  QString root;
  QString name;
  QString folder() const { return root + u'/' + name; }
  bool operator==(const Location&) const = default;
};
std::optional<Location> locate(const QString& path);

// The name people see: the folder's name without leading and trailing
// spaces and tabs. None for a path that is not on a volume.
std::optional<QString> volumeName(const QString& path);

// The mount points of the table, with the table's octal escapes (\040 for a
// space) decoded; empty when the table cannot be read.
QSet<QString> mountPoints();
QSet<QString> parseMountTable(const QByteArray& table);

// One line of the table: what is mounted (a device, or a name such as
// "proc"), where, and its file-system type ("ext4", "fuse.rclone").
struct Mount {
  QString source;
  QString point;
  QString type;
  bool operator==(const Mount&) const = default;
};
// The table's lines in its order, escapes decoded; empty when it cannot be
// read.
QList<Mount> mounts();
QList<Mount> parseMounts(const QByteArray& table);

// Whether `folder` (a volume's folder) is a mount point now. Reads the
// table once per call; never touches the folder itself while the table
// answers, so an unreachable share cannot hold the caller.
bool isMounted(const QString& folder);

}  // namespace Volumes
