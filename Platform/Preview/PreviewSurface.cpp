#include "Platform/Preview/PreviewSurface.h"

#include <algorithm>
#include <utility>

bool PreviewSurface::setDrawableSize(QSize pixels) {
  const QSize size(std::max(1, pixels.width()), std::max(1, pixels.height()));
  std::lock_guard guard(lock_);
  if (size == drawableSize_) return false;
  drawableSize_ = size;
  return true;
}

QSize PreviewSurface::drawableSize() const {
  std::lock_guard guard(lock_);
  return drawableSize_;
}

void PreviewSurface::setContentsScale(double scale) {
  std::lock_guard guard(lock_);
  contentsScale_ = scale;
}

double PreviewSurface::contentsScale() const {
  std::lock_guard guard(lock_);
  return contentsScale_;
}

void PreviewSurface::present(QImage frame) {
  std::function<void()> callback;
  {
    std::lock_guard guard(lock_);
    frame_ = std::move(frame);
    ++presented_;
    callback = onPresented_;
  }
  if (callback) callback();
}

QImage PreviewSurface::currentFrame() const {
  std::lock_guard guard(lock_);
  return frame_;
}

std::uint64_t PreviewSurface::presentedCount() const {
  std::lock_guard guard(lock_);
  return presented_;
}

void PreviewSurface::setOnPresented(std::function<void()> callback) {
  std::lock_guard guard(lock_);
  onPresented_ = std::move(callback);
}
