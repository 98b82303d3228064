#pragma once
// Files the tests read and write around media: whole files, the raw frames
// the ffmpeg command decodes from a movie (what an export test compares),
// the ink of light text measured on such a frame, and small WAV files.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace MediaFiles {

// The whole file at `path`; empty when it cannot be read.
QByteArray readAll(const QString& path);

// Writes `bytes` to `path` (replacing it); false when that failed.
bool writeAll(const QString& path, const QByteArray& bytes);

// How ffmpeg turns the input into raw frames.
struct RawVideo {
  QString pixelFormat = QStringLiteral("rgb24");  // -pix_fmt
  double seekSeconds = -1;                        // -ss before the input, when >= 0
  QString filter;                                 // -vf, when not empty
  int frames = 0;                                 // -frames:v, when above 0
};

// The raw frames ffmpeg writes for `input` (its arguments up to and
// including "-i <file>", e.g. {"-f", "lavfi", "-i", "testsrc2"}), one after
// the other; empty when ffmpeg is missing or failed.
QByteArray rawVideo(const QStringList& input, const RawVideo& how = {});

// The frames of the movie at `path` (see rawVideo).
QByteArray decode(const QString& path, const RawVideo& how = {});

// Frame number `n` of the movie at `path` alone, counted from the first
// decoded picture (the select filter, no seeking).
QByteArray frameNumber(const QString& path, int n, const QString& pixelFormat = "rgb24");

// Where light text sits on an RGB24 frame of `size` over flat footage: per
// pixel the share of the way from the footage's luma `background` to the
// text's luma `text` (BT.709 weights). Shares under 0.06 count as encoding
// noise over the footage.
struct Ink {
  QRect box;        // pixels covered by more than half
  double sum = 0;   // summed coverage
  QImage coverage;  // 8-bit grey, for a difference picture
};
Ink inkOf(const QByteArray& rgb, QSize size, double background, double text);

// The BT.709 luma of a colour given as 0xRRGGBB.
double luma(unsigned rgb);

// A silent 16-bit PCM WAV of `samples` samples per channel.
QByteArray silentWav(int samples = 1600, int rate = 8000, int channels = 1);

// A 32-bit float WAV of interleaved `samples` (with the "fact" chunk float
// WAVs carry).
QByteArray floatWav(const QList<float>& samples, int rate, int channels);

// Two seconds of white 1280 × 720 at 10 fps with a black box over the
// middle 40 % × 20 % (x 384, y 288, 512 × 144), H.264; made once, under the
// home folder (where the agent's read rule lets tools read). Empty when
// ffmpeg failed.
QString boxedClip();

// Half a second of 10-bit BT.2020 testsrc at `size` tagged with `transfer`
// ("smpte2084" for PQ, "arib-std-b67" for HLG), H.264, at `path`; false when
// ffmpeg failed.
bool hdrMovie(const QString& path, const QString& transfer, const QString& size = "160x90");

// Half a second of testsrc at `size` with two AAC sound tracks (two sine
// tones), at `path`; false when ffmpeg failed.
bool twoSoundTrackMovie(const QString& path, const QString& size = "160x90");

}  // namespace MediaFiles
