#pragma once
// Whether a media file lies on an external volume (a card, a USB drive),
// where reading is slower and high bit rates cost more.
//
// External means: the path lies under /media/<user>, /run/media/<user> or
// /mnt (where desktops and people mount such volumes), or the block device
// holding it is marked removable by the kernel (sysfs "removable" is 1; a
// partition asks its disk). Unknown when neither the place nor the device
// says anything: the file is missing, or its device has no block device
// behind it (network, overlay and memory file systems).
//
// Thread contract: plain functions; any thread. They read the file system.

#include <QString>

#include <optional>

namespace MediaVolume {

// The lexical rule alone, for `user`'s mount folders.
bool isExternalMountPath(const QString& absolutePath, const QString& user);

// The removable flag of the block device major:minor, read below
// `sysfsRoot` ("/sys"); none when it cannot be read.
std::optional<bool> removableFlag(unsigned major, unsigned minor,
                                  const QString& sysfsRoot = QStringLiteral("/sys"));

// True or false when known; none when it cannot be told.
std::optional<bool> isExternal(const QString& path,
                               const QString& sysfsRoot = QStringLiteral("/sys"));

}  // namespace MediaVolume
