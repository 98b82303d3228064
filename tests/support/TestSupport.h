#pragma once
// Helpers shared by every test binary.

#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace TestSupport {

// Root of this test process's private folders. XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and TMPDIR all point below it, so tests never touch the user's
// own data. Removed when the process ends.
QString sandboxRoot();

// Every deadline of the suite's waits (waitUntil, the agent tests' await,
// hangGuardMs) is multiplied by this factor, read once from the environment
// variable QOR_TEST_TIME_SCALE (default 1; a positive number, e.g. 4 on a
// slow machine or under a debugger). Pauses (pump, staysFalse) are not
// scaled: they are measured against the program's own timers, which keep
// their times whatever the machine.
double timeScale();

// The least time a wait that guards against a hang gives its condition,
// before the scale: a loaded machine (two cores under another build) can hold
// a pool thread or a child process back for tens of seconds.
inline constexpr int kHangGuardMs = 120000;

// True in the sanitizer build (scripts/sanitize.sh), whose allocator stands
// in for glibc's heap: what a test reads of the heap itself means nothing
// there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// `ms` times the scale, and never below kHangGuardMs times the scale.
int hangGuardMs(int ms = kHangGuardMs);

// Runs the Qt event loop until `done` returns true; returns the last value of
// `done`. It returns as soon as `done` holds, so the deadline only guards
// against a hang: it is hangGuardMs(timeoutMs), never shorter than two
// minutes (scaled). To check that something does NOT happen, use staysFalse.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kHangGuardMs);

// Runs the Qt event loop for `ms`: a deliberate pause that lets queued work
// run (nothing is waited for; never use it to wait for another thread).
void pump(int ms);

// Runs the event loop for `ms` and returns true when `done` never held in
// that time (a check that something stays away).
bool staysFalse(const std::function<bool()>& done, int ms);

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

// Makes the sandbox the home folder for its lifetime and puts the old one
// back: files a test made in the sandbox's temporary folder then lie where
// the tools' read rule lets them be read and sent.
struct SandboxHome {
  SandboxHome() : saved(qgetenv("HOME")) { qputenv("HOME", sandboxRoot().toUtf8()); }
  ~SandboxHome() { qputenv("HOME", saved); }
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  QByteArray saved;
};

// The permission bits (0777) of `path`, or 0 when it cannot be read.
unsigned fileMode(const QString& path);

// Zeroes everything after the header of each sample table box ("stsz",
// "stco", "stts") of the MP4/M4A file at `path`, keeping every box's size:
// the file still states its tracks and their length, but no sample is left.
// False when the file could not be rewritten or lacks one of the tables.
bool zeroSampleTables(const QString& path);

// Zeroes the bytes of the first `count` packets of the first video stream of
// the file at `path` (every packet when `count` is negative), keeping the
// container's tables: the file states all its pictures, and those packets
// no longer decode. Packets are found with the ffprobe program. False when
// it is missing, the file has fewer packets or could not be rewritten.
bool zeroPictures(const QString& path, int count);

}  // namespace TestSupport
