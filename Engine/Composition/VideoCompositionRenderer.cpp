#include "Engine/Composition/VideoCompositionRenderer.h"

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/SeekingDecoder.h"
#include "Platform/Media/StillFrame.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Threads of each source's decoder (design: 2–4 per stream): a few, since
// the encoder sets the pace and every frame thread holds pictures and a
// context of its own (a 4K Main 10 picture is 25 MB): one per processor
// this process may run on, two to four (on two processors a third took
// 50 MB more at 4K and no time off).
constexpr int kDecoderThreads = 4;

int decoderThreads() {
  static const int n = std::clamp(QThread::idealThreadCount(), 2, kDecoderThreads);
  return n;
}

class CompositionFrames final : public TrackFrameSource {
 public:
  CompositionFrames(CompositionPtr c, CompositionFrameSourceOptions options)
      : composition_(std::move(c)), budget_(options.readBudget) {}

  std::optional<QString> failure() const override { return failure_; }

  VideoFrame frameAt(int32_t trackID, const MediaTime& t) override {
    if (!composition_ || failure_) return {};
    const CompositionTrackPtr track = composition_->track(trackID);
    if (!track) return {};
    const CompositionSegment* seg = track->segmentAt(t);
    if (!seg || seg->empty || !seg->asset) return {};
    const double source = seg->sourceSecondsAt(t.seconds());
    Reader& r = readers_[trackID];
    const QString path = seg->asset->url().toLocalFile();
    if (seg->sourceTrack.onePicture) return onePicture(r, path, source);
    if (r.path != path || r.stream != seg->sourceTrack.streamIndex || !r.decoder || r.onePicture) {
      r.decoder.reset();  // before the format it reads
      r.format.reset();
      r.current = {};
      r.ahead.reset();
      r.path = path;
      r.stream = seg->sourceTrack.streamIndex;
      r.onePicture = false;
      auto fc = FormatContext::open(path, {budget_, {}});
      if (!fc) return failed(fc.error(), path);
      r.format = std::make_unique<FormatContext>(std::move(fc.value()));
      SeekingDecoderOptions decoding;
      decoding.threadCount = decoderThreads();
      auto dec = SeekingDecoder::open(*r.format, r.stream, decoding);
      if (!dec) return {};
      r.decoder = std::make_unique<SeekingDecoder>(std::move(dec.value()));
      r.needsSeek = true;
    }
    // Each read gets the whole budget: the deadline guards one stalled
    // read, never the time a long clip takes to render.
    r.format->deadline().restart(budget_);
    // A jump back, or more than a second ahead, seeks; otherwise decode on.
    if (r.needsSeek || (!r.current.isNull() &&
                        (source < r.currentSeconds - 1e-6 || source > r.currentSeconds + 1.0))) {
      auto sought = r.decoder->seek(r.decoder->streamTimeAtOrBefore(source));
      if (!sought) return failed(sought.error(), path);
      r.needsSeek = false;
      r.current = {};
      r.ahead.reset();
    }
    const double epsilon = 1e-4;  // a frame time rounded on the 1/600 grid
    for (;;) {
      if (!r.ahead) {
        auto next = r.decoder->next();
        if (!next) {
          failed(next.error(), path);
          if (failure_) return {};
          break;  // a damaged stretch: keep the last
        }
        if (!next.value().frame) break;  // the end: keep the last
        r.ahead = std::move(next.value());
      }
      if (!r.current.isNull() && r.ahead->seconds > source + epsilon) break;
      const double s = r.ahead->seconds;
      r.format->applySampleAspect(r.stream, r.ahead->frame.get());
      r.current = VideoFrame::adopt(r.ahead->frame.release(), s);
      r.currentSeconds = std::isnan(s) ? source : s;
      r.ahead.reset();
    }
    return r.current;
  }

 private:
  struct Reader;

  // A track of one picture (a still image): read once, turned, and the
  // frame of every source time after that; nothing is decoded again.
  VideoFrame onePicture(Reader& r, const QString& path, double source) {
    if (!r.onePicture || r.path != path) {
      r.decoder.reset();
      r.format.reset();
      r.ahead.reset();
      r.current = {};
      r.path = path;
      r.stream = -1;
      r.onePicture = true;
      StillFrame::Options read;
      read.timeout = budget_;
      auto picture = StillFrame::frame(path, 0, QSize(), read);
      if (!picture) return failed(picture.error(), path);
      r.current = VideoFrame::fromImage(picture.take());
    }
    if (r.current.isNull()) return {};
    VideoFrame frame = r.current;  // shares the one picture
    frame.sourceSeconds = source;
    return frame;
  }

  // A read that ran out of time fails the source; other failures (a file
  // that is not media, a picture that does not decode) give no frame.
  VideoFrame failed(const MediaError& error, const QString& path) {
    if (error.kind == MediaErrorKind::TimedOut)
      failure_ =
          QStringLiteral("The file %1 took too long to read").arg(QFileInfo(path).fileName());
    return {};
  }

  struct Reader {
    QString path;
    int stream = -1;
    bool onePicture = false;                // `current` is a still image's one picture
    std::unique_ptr<FormatContext> format;  // outlives the decoder below
    std::unique_ptr<SeekingDecoder> decoder;
    bool needsSeek = true;
    VideoFrame current;
    double currentSeconds = 0;
    std::optional<DecodedFrame> ahead;
    ~Reader() { decoder.reset(); }
  };
  CompositionPtr composition_;
  std::chrono::milliseconds budget_;
  std::optional<QString> failure_;
  std::map<int32_t, Reader> readers_;
};

}  // namespace

std::unique_ptr<TrackFrameSource> makeCompositionFrameSource(
    CompositionPtr composition, CompositionFrameSourceOptions options) {
  return std::make_unique<CompositionFrames>(std::move(composition), options);
}

namespace {

// Output pictures of one renderer, reused: a fresh 1080p picture is 8 MB
// mapped anew and faulted in page by page on every frame. A picture handed
// out returns its memory here when its last copy is gone, on whatever
// thread that is; at most kIdle pictures wait for reuse, and what waits is
// freed with the pool (the renderer and every picture still out).
class OutputPool : public std::enable_shared_from_this<OutputPool> {
 public:
  ~OutputPool() {
    for (Block& b : idle_) std::free(b.bytes);
  }
  // A picture of `size` (premultiplied ARGB32, contents unspecified).
  QImage take(QSize size) {
    const qsizetype bpl = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(bpl) * size_t(std::max(size.height(), 0));
    if (bytes == 0) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    Block block;
    {
      std::lock_guard guard(lock_);
      auto it =
          std::find_if(idle_.begin(), idle_.end(), [&](const Block& b) { return b.size == bytes; });
      if (it != idle_.end()) {
        block = *it;
        idle_.erase(it);
      }
    }
    if (!block.bytes) block = Block{static_cast<uchar*>(std::malloc(bytes)), bytes};
    if (!block.bytes) return {};
    auto* back = new Back{shared_from_this(), block};
    return QImage(block.bytes, size.width(), size.height(), bpl,
                  QImage::Format_ARGB32_Premultiplied, &OutputPool::giveBack, back);
  }

 private:
  static constexpr size_t kIdle = 6;
  struct Block {
    uchar* bytes = nullptr;
    size_t size = 0;
  };
  struct Back {
    std::shared_ptr<OutputPool> pool;
    Block block;
  };
  static void giveBack(void* info) {
    std::unique_ptr<Back> back(static_cast<Back*>(info));
    std::lock_guard guard(back->pool->lock_);
    if (back->pool->idle_.size() < kIdle)
      back->pool->idle_.push_back(back->block);
    else
      std::free(back->block.bytes);
  }
  std::mutex lock_;  // guards idle_
  std::vector<Block> idle_;
};

}  // namespace

struct VideoCompositionRenderer::Shared {
  std::shared_ptr<OutputPool> outputs = std::make_shared<OutputPool>();
  std::mutex lock;
  std::condition_variable changed;
  std::map<int64_t, RenderedFrame> done;
  std::optional<CompositorError> error;
  int64_t finished = 0;  // requests finished in any way
  std::atomic<bool> cancelled{false};
};

namespace {

class Request final : public CompositionRequest {
 public:
  Request(std::shared_ptr<VideoCompositionRenderer::Shared>& shared, int64_t index, MediaTime t,
          QorInstructionPtr instruction, std::map<int32_t, VideoFrame> frames, QSize size,
          const VideoCompositionRenderer::Prepare* prepare, const RenderServices* services)
      : prepare_(prepare),
        services_(services),
        shared_(shared),
        index_(index),
        time_(t),
        instruction_(std::move(instruction)),
        frames_(std::move(frames)),
        size_(size) {}

  MediaTime compositionTime() const override { return time_; }
  std::shared_ptr<const VideoCompositionInstruction> instruction() const override {
    return instruction_;
  }
  VideoFrame sourceFrame(int32_t trackID) const override {
    auto it = frames_.find(trackID);
    return it == frames_.end() ? VideoFrame{} : it->second;
  }
  QImage newOutputBuffer() override { return shared_->outputs->take(size_); }
  const RenderServices& services() const override { return *services_; }
  void finish(VideoFrame composed) override {
    if (prepare_ && *prepare_) composed = (*prepare_)(composed);
    std::lock_guard guard(shared_->lock);
    shared_->done[index_] = RenderedFrame{index_, time_, std::move(composed)};
    ++shared_->finished;
    shared_->changed.notify_all();
  }
  void finishCancelled() override {
    std::lock_guard guard(shared_->lock);
    ++shared_->finished;
    shared_->changed.notify_all();
  }
  void finishWithError(const CompositorError& error) override {
    std::lock_guard guard(shared_->lock);
    if (!shared_->error) shared_->error = error;
    ++shared_->finished;
    shared_->changed.notify_all();
  }

 private:
  // Owned by render(), which outlives every request it starts.
  const VideoCompositionRenderer::Prepare* prepare_;
  // The renderer's composition's, which outlives its compositor.
  const RenderServices* services_;
  std::shared_ptr<VideoCompositionRenderer::Shared> shared_;
  int64_t index_;
  MediaTime time_;
  QorInstructionPtr instruction_;
  std::map<int32_t, VideoFrame> frames_;
  QSize size_;
};

}  // namespace

VideoCompositionRenderer::VideoCompositionRenderer(CompositionBuilder::VideoComposition composition,
                                                   std::unique_ptr<TrackFrameSource> frames)
    : composition_(std::move(composition)),
      frames_(std::move(frames)),
      shared_(std::make_shared<Shared>()),
      compositor_(std::make_unique<QorCompositor>()) {}

VideoCompositionRenderer::~VideoCompositionRenderer() { compositor_.reset(); }

void VideoCompositionRenderer::cancel() {
  shared_->cancelled = true;
  compositor_->cancelAllPendingRequests();
  shared_->changed.notify_all();
}

std::optional<CompositorError> VideoCompositionRenderer::render(int64_t count,
                                                                const Deliver& deliver) {
  return render(Span{0, count}, {}, nullptr, deliver);
}

std::optional<CompositorError> VideoCompositionRenderer::render(Span span, const Prepare& prepare,
                                                                const std::atomic<bool>* stop,
                                                                const Deliver& deliver) {
  {
    // A renderer may run more than once; every request of an earlier run
    // has finished (each run waits for its own).
    std::lock_guard guard(shared_->lock);
    shared_->done.clear();
    shared_->error.reset();
    shared_->finished = 0;
  }
  const auto stopped = [&] { return shared_->cancelled || (stop && *stop); };
  // Frames started but not yet delivered are bounded, so decoded and
  // composed pictures do not pile up ahead of a slow consumer: one per lane
  // and one more (each holds about 20 MB at 1080p: its source pictures, the
  // composed picture and its encoder copy).
  const int64_t window = QorCompositor::lanes() + 1;
  int64_t started = 0;
  int64_t delivered = 0;
  bool early = false;
  while (delivered < span.count && !early) {
    while (started < span.count && started - delivered < window && !stopped()) {
      const MediaTime t =
          MediaTime::make((span.firstFrame + started) * composition_.frameDurationValue,
                          composition_.frameDurationTimescale);
      const QorInstructionPtr instruction = composition_.instructionAt(t);
      std::map<int32_t, VideoFrame> sources;
      if (instruction && frames_)
        for (int32_t id : instruction->requiredSourceTrackIDs())
          if (!sources.count(id)) sources[id] = frames_->frameAt(id, t);
      if (frames_) {
        if (std::optional<QString> why = frames_->failure()) {
          std::lock_guard guard(shared_->lock);
          if (!shared_->error)
            shared_->error = CompositorError{QStringLiteral("com.qor.video"), 4, *why};
          break;
        }
      }
      auto request =
          std::make_shared<Request>(shared_, started, t, instruction, std::move(sources),
                                    composition_.renderSize, &prepare, &composition_.services);
      if (!instruction) {
        request->finishWithError(
            {QStringLiteral("com.qor.video"), 1, QStringLiteral("Unexpected instruction")});
      } else {
        compositor_->startRequest(std::move(request));
      }
      ++started;
    }
    std::unique_lock guard(shared_->lock);
    shared_->changed.wait(guard, [&] {
      return shared_->done.count(delivered) || shared_->error || stopped() ||
             shared_->finished == started;
    });
    if (shared_->error || stopped()) break;
    auto it = shared_->done.find(delivered);
    if (it == shared_->done.end()) {
      if (shared_->finished == started) {
        shared_->error = CompositorError{QStringLiteral("com.qor.video"), 3,
                                         QStringLiteral("A frame could not be composed")};
        break;
      }
      continue;
    }
    RenderedFrame frame = std::move(it->second);
    shared_->done.erase(it);
    guard.unlock();
    if (!deliver(frame)) early = true;
    ++delivered;
  }
  // Work nobody will take is dropped; every started request is let finish
  // before the shared state is read.
  if (delivered < span.count) compositor_->cancelAllPendingRequests();
  std::unique_lock guard(shared_->lock);
  shared_->changed.wait(guard, [&] { return shared_->finished == started; });
  if (stop && *stop) return std::nullopt;
  return shared_->error;
}
