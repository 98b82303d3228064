#pragma once
// Where the preview's render thread presents its frames and where the
// canvas widget picks them up: the drawable size the canvas wants, and a
// mailbox holding the newest presented frame.
//
// Thread contract: every member may be called from any thread; all state is
// guarded by one internal mutex that is never held while a callback runs.
// In practice the canvas (main thread) sets the drawable size and reads
// frames, the render thread presents. `onPresented` runs on the presenting
// thread: the canvas posts a queued repaint from it and never paints there.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <mutex>

class PreviewSurface {
 public:
  PreviewSurface() = default;
  PreviewSurface(const PreviewSurface&) = delete;
  PreviewSurface& operator=(const PreviewSurface&) = delete;

  // The size frames should be drawn at, in pixels (at least 1 by 1), and the
  // backing scale it was derived from. Returns false when the size is
  // unchanged (nothing to redraw).
  bool setDrawableSize(QSize pixels);
  QSize drawableSize() const;
  void setContentsScale(double scale);
  double contentsScale() const;

  // Hands over a finished frame (premultiplied ARGB32). The frame replaces
  // any the canvas has not shown yet; the image is shared, not copied.
  void present(QImage frame);
  // The newest presented frame (null before the first), shared.
  QImage currentFrame() const;
  // Frames presented so far.
  std::uint64_t presentedCount() const;

  // Called after every present(), on the presenting thread.
  void setOnPresented(std::function<void()> callback);

 private:
  mutable std::mutex lock_;
  QSize drawableSize_{1, 1};
  double contentsScale_ = 1.0;
  QImage frame_;
  std::uint64_t presented_ = 0;
  std::function<void()> onPresented_;
};
