#pragma once
// Internal to Platform: the one rule for the colour of Y'CbCr pictures.
// Every conversion between Y'CbCr and RGB in the application goes through
// it: the preview, the export's writer, frame capture, the measurements,
// proxies, thumbnails and filmstrips. Two pictures of the same samples
// never differ in colour between those paths.
//
// Reading (sourceColour): the frame's tags say the matrix and range. An
// untagged matrix (unspecified, reserved, or one swscale has no table for)
// follows the players' convention: BT.709 from 720 lines up, BT.601
// below. An untagged range is limited (TV) range; a full-range tag or a
// full-range "J" pixel format is full range.
//
// Writing (outputColour): pictures we encode (exports, proxies) use the
// same height rule, limited range, and are tagged with exactly the matrix
// they were converted with (colour space, primaries, transfer and range),
// so a player decodes what the preview showed.

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;
struct AVCodecContext;
struct SwsContext;

// The full-range "J" formats are the plain ones with the range flag set;
// naming them directly makes swscale warn about deprecated formats. Sets
// *fullRange (when given) for a J format and returns its plain twin; else
// returns `f`.
AVPixelFormat swsWithoutJ(AVPixelFormat f, bool* fullRange = nullptr);

// Pictures from 720 lines up are HD video: BT.709 where the matrix is
// unstated or ours to choose, BT.601 (SMPTE 170M) below.
inline bool isHdHeight(int height) { return height >= 720; }
// The swscale matrix (SWS_CS_*) that rule gives a picture `height` lines tall.
int swsMatrixForHeight(int height);

// How to read a decoded frame's Y'CbCr samples.
struct YuvColour {
  int matrix = 0;  // SWS_CS_*
  bool fullRange = false;
  bool operator==(const YuvColour&) const = default;
};
// The rule above for `frame` (its tags, else its height; J formats full).
YuvColour sourceColour(const AVFrame* frame);
// The same rule for a stream's stated tags, pixel format and height.
YuvColour sourceColour(AVColorSpace space, AVColorRange range, AVPixelFormat format, int height);

// The colour of pictures written `height` lines tall: the swscale matrix
// the writer converts with and the tags that describe it. outputColourOf:
// the same for pictures written with `matrix` (SWS_CS_*) whatever their
// height (proxies keep their source's matrix).
struct OutputColour {
  int matrix = 0;  // SWS_CS_*
  AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_MPEG;
};
OutputColour outputColour(int height);
OutputColour outputColourOf(int matrix);
// Sets the encoder's (or frame's) colour tags to `c`.
void tagColour(AVCodecContext* encoder, const OutputColour& c);
void tagColour(AVFrame* frame, const OutputColour& c);

// The name of a swscale matrix as the scale filter's in_color_matrix and
// out_color_matrix options spell it ("bt709", "bt601", …).
const char* filterMatrixName(int matrix);

// Sets `sws` to read a Y'CbCr source as `from` says and write full-range
// RGB (or grey). Returns swscale's result (negative when refused).
int setYuvToRgb(SwsContext* sws, const YuvColour& from);
