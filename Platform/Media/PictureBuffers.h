#pragma once
// Internal to Platform/Media: where a video decoder puts its pictures.
//
// FFmpeg's own buffer pools zero every new buffer (av_buffer_allocz). A
// decoded-frame cache holds its pictures, so while it fills, every decoded
// picture takes a new buffer, and a 1080p picture (3 MB; 12 MB at 4K) was
// zeroed and faulted in on every frame only to be overwritten by the
// decoder. These pools hand out buffers as they come from the allocator (a
// reused buffer holds an older picture anyway, so no decoder may rely on
// zeroed memory) and are reused as pictures are released. Same layout as
// FFmpeg's: the codec's aligned dimensions and line sizes, one buffer per
// plane. Codecs that cannot take outside buffers, hardware frames and
// palette formats keep FFmpeg's own.
//
// Thread contract: the decoder's threads call getBuffer (under mutex_). The
// object must outlive the decoders it is installed on; pictures may outlive
// both (each pool is freed when its last buffer comes back).

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;

class PictureBuffers {
 public:
  PictureBuffers() = default;
  ~PictureBuffers();
  PictureBuffers(const PictureBuffers&) = delete;
  PictureBuffers& operator=(const PictureBuffers&) = delete;

  // Before avcodec_open2.
  void install(AVCodecContext* codec);

 private:
  static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
  AVBufferPool* poolFor(size_t size);  // under mutex_

  std::mutex mutex_;
  std::vector<std::pair<size_t, AVBufferPool*>> pools_;
};
