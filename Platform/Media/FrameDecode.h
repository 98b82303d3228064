#pragma once
// Internal to Platform/Media: decoding one picture from an opened file.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/MediaResult.h"
#include "Platform/Media/SeekingDecoder.h"

// Seeks `stream` back to the keyframe at or before `seconds` (clamped to
// [0, 1e7]; NaN counts as 0; see SeekingDecoder) and decodes forward to the
// frame whose presentation time is nearest; a tie goes to the earlier frame,
// a time past the end gives the last frame. Stills are decoded from the
// start. Other streams of `fc` are discarded from then on. Stops when fc's
// deadline does. `threads` other than Automatic, and `threadCount` (0: one
// per core), are for comparisons. Errors: NoFrame, TimedOut, Cancelled.
MediaResult<FramePtr> decodeNearest(FormatContext& fc, int stream, double seconds,
                                    DecodeThreads threads = DecodeThreads::Automatic,
                                    int threadCount = 0);
// The same with a decoder of `fc` the caller keeps (it is seeked, and stands
// after the picture returned).
MediaResult<FramePtr> decodeNearest(FormatContext& fc, SeekingDecoder& decoder, double seconds);

// The stream's orientation, else the one the decoded picture carries (a
// JPEG's EXIF orientation), else identity.
AffineTransform pictureTransform(const FormatContext& fc, int stream, const AVFrame* frame,
                                 QSize natural);

// The stream's natural size, else the decoded picture's.
QSize pictureSize(const FormatContext& fc, int stream, const AVFrame* frame);
