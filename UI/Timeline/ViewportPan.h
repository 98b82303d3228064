#pragma once
// Shows one content widget shifted by the timeline's scroll offsets: by
// −hScroll horizontally when panX is set, by −vScroll vertically when panY
// is set, so content that is laid out at full size follows the scroll
// along the chosen axes. The content keeps its own size; the pan clips it.
//
// Main thread only. Follows the viewport's change signals.

#include <QPointer>
#include <QWidget>

class TimelineViewport;

class ViewportPan : public QWidget {
  Q_OBJECT

 public:
  // Takes `content` as its child; the viewport must outlive the pan.
  ViewportPan(TimelineViewport& viewport, bool panX, bool panY, QWidget* content,
              QWidget* parent = nullptr);

  QWidget* content() const { return content_; }

 private:
  void place();

  TimelineViewport& viewport_;
  bool panX_;
  bool panY_;
  QPointer<QWidget> content_;
};
