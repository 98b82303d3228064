#pragma once
// Edit proxies: small, cheap-to-decode movies made from a heavy source for
// the screen only (the preview and the filmstrips). One pass decodes the
// source's first video track once and writes one movie per rendition:
//
// - upright: turned and mirrored as the track's display matrix says;
// - long side at most the rendition's limit (1920 or 960), never enlarged,
//   each side rounded to an even number (halves away from zero);
// - H.264 (libx264, "veryfast", tuned for fast decoding: no CABAC, no
//   loop filter), no B-frames, a key picture at least every 0.25 s, an
//   average 0.2 bits per pixel per picture, 4:2:0 limited range; in a
//   QuickTime movie with no sound. H.264 rather than HEVC because every
//   decode here runs on the processor, where HEVC costs several times more
//   (bench/ProxyBench);
// - the source's own picture times (variable frame rates stay variable), so
//   a proxy's picture at source time t is the source's picture at t.
//
// Each rendition is written as "<name>.partial.mov" beside its final path,
// checked (as many pictures as were read from the source, ending within
// max(2 / frame rate, 0.1 s) of where the source's picture track ends, both
// on the source clock: a picture that starts after the sound starts as late
// in the proxy) and only then renamed to its
// final name, so a reader never sees a half-written proxy under that name.
// Every way out after writing began deletes the partial files.
//
// Tracking proxies use the same path with a source range: only the first
// picture of each tick of 1/30 s in the range is written, back to back at 30
// pictures a second (Plan::range), with a height limit, a bit rate and a
// key-picture interval of their own (Rendition), in an MPEG-4 file readable
// by its owner only.
//
// Thread contract: plan() and run() block; call them on a worker (the proxy
// service's one thread). run() calls the hooks on the calling thread.

#include "Platform/Cancel.h"
#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/MovieWriter.h"

#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace ProxyTranscode {

inline constexpr int kFullLongSide = 1920;
inline constexpr int kHalfLongSide = 960;
inline constexpr double kBitsPerPixel = 0.2;
inline constexpr double kKeyframeSeconds = 0.25;

// Why a proxy was not made; description() is the diagnostic text.
struct Failure {
  enum class Kind { cannotStart, writer, noVideo, durationMismatch, lowDisk, cancelled, failed };
  Kind kind = Kind::failed;
  QString message;  // cannotStart, writer, failed: the detail

  // "reader: …", "writer: …", "no video track", "proxy duration does not
  // match source", "not enough free disk", "cancelled", or the message.
  QString description() const;
  bool operator==(const Failure&) const = default;
};

// One movie to make: its final path and the limit of its long side.
struct Rendition {
  QString path;
  int longSide = kFullLongSide;
  // Above 0: the upright height is limited to this instead (never
  // enlarged; each side scaled, truncated and made even: heightLimited).
  int maxHeight = 0;
  qint64 bitRate = 0;        // above 0: instead of 0.2 bits per pixel
  int keyframeInterval = 0;  // above 0: pictures per key picture instead of 0.25 s
  MovieContainer container = MovieContainer::mov;
  bool ownerOnly = false;  // the file's mode is 0600 from its creation on
};

// A part of the source in ticks of 1/30 s (seconds × 30, halves away from
// zero, as the matte store counts them).
struct TickRange {
  qint64 first = 0;
  qint64 last = 0;
  bool operator==(const TickRange&) const = default;
};

// What the source gives the renditions, read before anything is written.
struct Plan {
  struct Output {
    QString path;              // final
    QString partialPath;       // "<final without .mov>.partial.mov"
    QSize size;                // upright, even
    qint64 bitRate = 0;        // bits per second
    int keyframeInterval = 0;  // 0: 0.25 s of the source's rate
    MovieContainer container = MovieContainer::mov;
    bool ownerOnly = false;
  };
  QString source;
  int stream = -1;
  QSize natural;                 // as stored, square pixels
  AffineTransform turn;          // the display matrix's turn
  QSize upright;                 // natural turned
  double duration = 0;           // seconds: the end of the track's range
  double frameRate = 30;         // the nominal rate when above 1, else 30
  double minFrameDuration = -1;  // seconds; −1 when unknown
  QList<Output> outputs;
  qint64 spaceEstimate = 0;  // bytes, all outputs
  // Set: only this range is read (decoding starts at the key picture before
  // it), and of each of its ticks only the first picture is written; the
  // pictures follow each other at 30 a second from time 0, so picture k
  // stands for the k-th tick Hooks::ticked reported. The written movie is
  // checked against those pictures (count, and k / 30 s of duration).
  std::optional<TickRange> range;
  // With a range: each picture keeps the time of its own tick (from the
  // range's first tick on; a tick without a picture of its own goes on
  // showing the one before), so the movie lasts the range however fast the
  // source runs, and the source's first sound track over the range goes with
  // it (AAC, 48 kHz stereo, 128 kbit/s); a source without sound gives a
  // movie without it. For excerpts that are watched and heard.
  bool sound = false;
  // The encoder of every output. Proxies are H.264 as above; the benchmark
  // compares others on the same path (ProRes ignores the rate and the
  // key-picture interval; it has no B-frames and every picture is a key).
  struct Encoder {
    VideoCodec codec = VideoCodec::h264;
    QString preset = QStringLiteral("veryfast");
    QString tune = QStringLiteral("fastdecode");
    QString profile;  // ProRes: "proxy"
  } encoder;

  // "start <name> <w>x<h> @<fps> (source <w>x<h>, min frame <s>s, <d>s)",
  // of the first output, for the proxy log.
  QString startLine() const;
};

// The upright size scaled to a long side of at most `longSide`, never
// enlarged, each side rounded to even (halves away from zero); at least 2.
QSize outputSize(QSize upright, int longSide);
// The upright size scaled to a height of at most `maxHeight`, never
// enlarged: each side × scale truncated, its lowest bit cleared; at least 2.
QSize heightLimited(QSize upright, int maxHeight);
// The tick of a source time: seconds × 30, halves away from zero (a time
// within a millionth of a tick of a half counting as the half).
qint64 tickOf(double seconds);
// width × height × frame rate × 0.2, truncated.
qint64 bitRate(QSize size, double frameRate);
// duration × bit rate × 0.125 × 1.3, truncated.
qint64 spaceEstimate(double duration, qint64 bitRate);
// Whether a written rendition is whole: it holds exactly the pictures read
// from the source (whatever the nominal rate says: phone clips drop their
// rate in low light), and its duration is within max(2 / frame rate, 0.1 s)
// of the source's.
struct Written {
  int64_t framesRead = 0;
  int64_t framesWritten = 0;
  double sourceDuration = 0;
  double duration = 0;
  double frameRate = 30;
};
bool isWhole(const Written& w);
// The partial name of a final proxy path ("a/k.mov" → "a/k.partial.mov",
// "a/k.mp4" → "a/k.partial.mp4").
QString partialPath(const QString& finalPath);

// Reads the source's first video track (through the shared asset).
// Failures: noVideo (none, or no length or size), failed (unreadable).
std::variant<Plan, Failure> plan(const QString& source, const QList<Rendition>& renditions);

struct Hooks {
  // Before every source picture; may block (the caller's pacing).
  std::function<void()> beforeFrame;
  // After every source picture: the share of the source written, 0 … 1.
  std::function<void(double)> progress;
  // Checked before every picture; a raised flag ends with `cancelled`.
  CancelFlag cancel;
  // Decoder and encoder threads each; 0: FFmpeg's choice.
  int threads = 0;
  // With a range: the tick of each picture handed to the outputs, in order.
  std::function<void(qint64)> ticked;
};

// Makes every output of `plan`; none on success (every final file is in
// place), else why not (no final file was touched by this call, unless the
// rename of a later output failed after an earlier one was renamed).
std::optional<Failure> run(const Plan& plan, const Hooks& hooks = {});

// Lowers the calling thread's scheduling priority (nice 10); threads it
// starts later (the codecs') inherit it. For the proxy worker's thread.
void lowerThreadPriority();

}  // namespace ProxyTranscode
