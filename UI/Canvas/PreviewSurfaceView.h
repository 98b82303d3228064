#pragma once
// The widget the live picture appears in. It owns the PreviewSurface the
// preview engine's render thread presents into, keeps the surface's
// drawable size in step with its own size and backing scale, hands the
// surface to the engine on creation and takes it back when it goes away,
// and paints the newest presented frame with one blit.
//
// Drawable size: the widget's size in logical pixels times the backing
// scale (devicePixelRatioF; 2 while the widget has no window), scaled down
// to at most 2160 pixels on the longer side with the aspect kept, each side
// rounded half away from zero and at least 1. Only a change of that whole
// pixel size is written and wakes the engine.
//
// Thread contract: main thread, except the surface's `onPresented`
// callback, which runs on the render thread and only posts a queued repaint
// to this widget (through a relay that the destructor cuts under its own
// lock); frames are read and painted on the main thread only.

#include <QWidget>

#include <memory>

class PreviewEngine;
class PreviewSurface;

class PreviewSurfaceView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxDrawable = 2160;

  // Hands a new surface to `engine` (which must outlive this view).
  explicit PreviewSurfaceView(PreviewEngine& engine, QWidget* parent = nullptr);
  // Takes the surface back from the engine, if it still serves it.
  ~PreviewSurfaceView() override;

  // Serve another engine (nothing when it is the current one).
  void setEngine(PreviewEngine& engine);
  PreviewEngine* engine() const { return engine_; }
  const std::shared_ptr<PreviewSurface>& surface() const { return surface_; }

  // The drawable for a size in logical pixels at a backing scale.
  static QSize drawableSize(QSizeF points, double scale);
  // The backing scale used now.
  double backingScale() const;
  // Sizes the drawable for the current size and scale; true when it changed.
  bool updateDrawableSize();
  // Corner radius of the clip the frame is drawn in (logical pixels).
  void setCornerRadius(double radius);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Relay;
  void handOver();

  PreviewEngine* engine_ = nullptr;
  std::shared_ptr<PreviewSurface> surface_;
  std::shared_ptr<Relay> relay_;
  double cornerRadius_ = 14;
  QMetaObject::Connection screenConnection_;
};
