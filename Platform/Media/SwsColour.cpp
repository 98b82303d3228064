#include "Platform/Media/SwsColour.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

AVPixelFormat swsWithoutJ(AVPixelFormat f, bool* fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      *fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      *fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      *fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      *fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      *fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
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

OutputColour outputColourOf(int matrix) {
  OutputColour c;
  c.range = AVCOL_RANGE_MPEG;
  switch (matrix) {
    case SWS_CS_ITU709:
      c = {SWS_CS_ITU709, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709};
      break;
    case SWS_CS_SMPTE240M:
      c = {SWS_CS_SMPTE240M, AVCOL_SPC_SMPTE240M, AVCOL_PRI_SMPTE240M, AVCOL_TRC_SMPTE240M};
      break;
    case SWS_CS_FCC:
      c = {SWS_CS_FCC, AVCOL_SPC_FCC, AVCOL_PRI_BT470M, AVCOL_TRC_GAMMA22};
      break;
    case SWS_CS_BT2020:
      c = {SWS_CS_BT2020, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10};
      break;
    default:
      c = {SWS_CS_ITU601, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M};
      break;
  }
  return c;
}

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

const char* filterMatrixName(int matrix) {
  switch (matrix) {
    case SWS_CS_ITU709:
      return "bt709";
    case SWS_CS_SMPTE240M:
      return "smpte240m";
    case SWS_CS_FCC:
      return "fcc";
    case SWS_CS_BT2020:
      return "bt2020";
    default:
      return "bt601";
  }
}

int setYuvToRgb(SwsContext* sws, const YuvColour& from) {
  const int* coefficients = sws_getCoefficients(from.matrix);
  return sws_setColorspaceDetails(sws, coefficients, from.fullRange ? 1 : 0, coefficients, 1, 0,
                                  1 << 16, 1 << 16);
}
