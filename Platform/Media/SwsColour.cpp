#include "Platform/Media/SwsColour.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

AVPixelFormat swsWithoutJ(AVPixelFormat f, bool* fullRange) {
  AVPixelFormat plain = f;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      plain = AV_PIX_FMT_YUV420P;
      break;
    case AV_PIX_FMT_YUVJ422P:
      plain = AV_PIX_FMT_YUV422P;
      break;
    case AV_PIX_FMT_YUVJ444P:
      plain = AV_PIX_FMT_YUV444P;
      break;
    case AV_PIX_FMT_YUVJ440P:
      plain = AV_PIX_FMT_YUV440P;
      break;
    case AV_PIX_FMT_YUVJ411P:
      plain = AV_PIX_FMT_YUV411P;
      break;
    default:
      return f;
  }
  if (fullRange) *fullRange = true;
  return plain;
}

int swsMatrixForHeight(int height) { return isHdHeight(height) ? SWS_CS_ITU709 : SWS_CS_ITU601; }

namespace {

int taggedMatrix(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return swsMatrixForHeight(height);
  }
}

}  // namespace

YuvColour sourceColour(AVColorSpace space, AVColorRange range, AVPixelFormat format, int height) {
  YuvColour c;
  c.matrix = taggedMatrix(space, height);
  c.fullRange = range == AVCOL_RANGE_JPEG;
  swsWithoutJ(format, &c.fullRange);
  return c;
}

YuvColour sourceColour(const AVFrame* frame) {
  return sourceColour(frame->colorspace, frame->color_range, AVPixelFormat(frame->format),
                      frame->height);
}

OutputColour outputColour(int height) { return outputColourOf(swsMatrixForHeight(height)); }

namespace {

// Each matrix we write with: its tags and the scale filter's name for it.
// BT.601 (the first) stands for any matrix not listed.
struct WrittenMatrix {
  OutputColour colour;
  const char* filterName;
};
const WrittenMatrix kWritten[] = {
    {{SWS_CS_ITU601, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M}, "bt601"},
    {{SWS_CS_ITU709, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}, "bt709"},
    {{SWS_CS_SMPTE240M, AVCOL_SPC_SMPTE240M, AVCOL_PRI_SMPTE240M, AVCOL_TRC_SMPTE240M},
     "smpte240m"},
    {{SWS_CS_FCC, AVCOL_SPC_FCC, AVCOL_PRI_BT470M, AVCOL_TRC_GAMMA22}, "fcc"},
    {{SWS_CS_BT2020, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10}, "bt2020"},
};

const WrittenMatrix& written(int matrix) {
  for (const WrittenMatrix& w : kWritten)
    if (w.colour.matrix == matrix) return w;
  return kWritten[0];
}

}  // namespace

OutputColour outputColourOf(int matrix) { return written(matrix).colour; }

void tagColour(AVCodecContext* encoder, const OutputColour& c) {
  encoder->colorspace = c.space;
  encoder->color_primaries = c.primaries;
  encoder->color_trc = c.transfer;
  encoder->color_range = c.range;
}

void tagColour(AVFrame* frame, const OutputColour& c) {
  frame->colorspace = c.space;
  frame->color_primaries = c.primaries;
  frame->color_trc = c.transfer;
  frame->color_range = c.range;
}

const char* filterMatrixName(int matrix) { return written(matrix).filterName; }

int setYuvToRgb(SwsContext* sws, const YuvColour& from) {
  const int* coefficients = sws_getCoefficients(from.matrix);
  return sws_setColorspaceDetails(sws, coefficients, from.fullRange ? 1 : 0, coefficients, 1, 0,
                                  1 << 16, 1 << 16);
}
