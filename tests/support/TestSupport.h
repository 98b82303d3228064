#pragma once
// Helpers shared by every test binary.

#include <functional>
#include <optional>
#include <QString>

#include <sys/types.h>

namespace TestSupport {

// Root of this test process's private folders. XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and TMPDIR all point below it, so tests never touch the user's
// own data. Removed when the process ends.
QString sandboxRoot();

// Runs the Qt event loop until `done` returns true or `timeoutMs` elapses.
// Returns the last value of `done`. The default is generous: a loaded
// machine (CI on two cores) can hold a pool thread back for seconds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Absolute path of the ffmpeg program, or an empty string when it is missing.
QString ffmpegPath();

// Runs ffmpeg with `args` (after "-hide_banner -loglevel error -y").
// Returns true when it exited with status 0.
bool runFfmpeg(const QStringList& args);

// The most memory this process held since the last reset, as the kernel
// counts it (resident pages: what readers really allocated and touched).
// resetResidentPeak() sets the mark to the current use and returns it; both
// give nullopt where the kernel does not let a process reset its mark.
std::optional<qint64> resetResidentPeak();
std::optional<qint64> residentPeak();

// Sets the process's umask for its lifetime and puts the old one back.
struct Umask {
  explicit Umask(mode_t mask);
  ~Umask();
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  mode_t old;
};

// The permission bits (0777) of `path`, or 0 when it cannot be read.
unsigned fileMode(const QString& path);

// Zeroes everything after the header of each sample table box ("stsz",
// "stco", "stts") of the MP4/M4A file at `path`, keeping every box's size:
// the file still states its tracks and their length, but no sample is left.
// False when the file could not be rewritten or lacks one of the tables.
bool zeroSampleTables(const QString& path);

}  // namespace TestSupport
