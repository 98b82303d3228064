#include "Engine/Export/ExportFrameDriver.h"

#include "Engine/Composition/QorCompositor.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace ExportFrameDriver {
namespace {

struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::map<int64_t, VideoFrame> done;  // by output index
  std::optional<QString> error;
  int64_t finished = 0;  // requests finished in any way
};

class Request final : public CompositionRequest {
 public:
  using Prepare = std::function<VideoFrame(const VideoFrame&)>;
  Request(std::shared_ptr<Shared> shared, int64_t index, MediaTime t, QorInstructionPtr instruction,
          std::map<int32_t, VideoFrame> frames, QSize size, const Prepare* prepare)
      : prepare_(prepare),
        shared_(std::move(shared)),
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
  QImage newOutputBuffer() override { return QImage(size_, QImage::Format_ARGB32_Premultiplied); }
  void finish(VideoFrame composed) override {
    if (prepare_ && *prepare_) composed = (*prepare_)(composed);
    end([&] { shared_->done[index_] = std::move(composed); });
  }
  void finishCancelled() override {
    end([] {});
  }
  void finishWithError(const CompositorError& error) override {
    end([&] {
      if (!shared_->error) shared_->error = error.message;
    });
  }

 private:
  template <class F>
  void end(F&& f) {
    std::lock_guard guard(shared_->lock);
    f();
    ++shared_->finished;
    shared_->changed.notify_all();
  }

  const Prepare* prepare_;  // owned by run(), which outlives every request
  std::shared_ptr<Shared> shared_;
  int64_t index_;
  MediaTime time_;
  QorInstructionPtr instruction_;
  std::map<int32_t, VideoFrame> frames_;
  QSize size_;
};

}  // namespace

std::optional<QString> run(const CompositionBuilder::VideoComposition& composition,
                           TrackFrameSource& frames, Span span, const std::atomic<bool>& cancelled,
                           const std::function<VideoFrame(const VideoFrame&)>& prepare,
                           const std::function<bool(int64_t, const VideoFrame&)>& deliver) {
  auto shared = std::make_shared<Shared>();
  std::optional<QString> error;
  {
    QorCompositor compositor;
    const int64_t window = QorCompositor::lanes() * 2;
    int64_t started = 0;
    int64_t delivered = 0;
    while (delivered < span.count && !cancelled) {
      while (started < span.count && started - delivered < window && !cancelled) {
        const MediaTime t =
            MediaTime::make((span.firstFrame + started) * composition.frameDurationValue,
                            composition.frameDurationTimescale);
        const QorInstructionPtr instruction = composition.instructionAt(t);
        if (!instruction) {
          std::lock_guard guard(shared->lock);
          if (!shared->error) shared->error = QStringLiteral("Unexpected instruction");
          ++shared->finished;
          ++started;
          break;
        }
        std::map<int32_t, VideoFrame> sources;
        for (int32_t id : instruction->requiredSourceTrackIDs())
          if (!sources.count(id)) sources[id] = frames.frameAt(id, t);
        compositor.startRequest(std::make_shared<Request>(
            shared, started, t, instruction, std::move(sources), composition.renderSize, &prepare));
        ++started;
      }
      std::unique_lock guard(shared->lock);
      shared->changed.wait(guard, [&] {
        return shared->done.count(delivered) || shared->error || shared->finished == started;
      });
      if (shared->error) break;
      auto it = shared->done.find(delivered);
      if (it == shared->done.end()) {
        if (shared->finished == started) {
          shared->error = QStringLiteral("A frame could not be composed");
          break;
        }
        continue;
      }
      VideoFrame frame = std::move(it->second);
      shared->done.erase(it);
      guard.unlock();
      if (!deliver(delivered, frame)) break;
      ++delivered;
    }
    compositor.cancelAllPendingRequests();
    // The compositor's destructor waits for the requests it started.
  }
  std::lock_guard guard(shared->lock);
  if (!cancelled) error = shared->error;
  return error;
}

}  // namespace ExportFrameDriver
