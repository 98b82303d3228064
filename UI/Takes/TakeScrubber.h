#pragma once
// The waveform of the take's range that fills in the accent colour as the
// playhead passes through the clip, and seeks on a tap or a drag. The
// played part is the same bars again in the accent colour under a mask
// from the leading edge to the played width; the playhead (1.5 pt,
// accentHi) shows only strictly inside the clip. A tap, or every move of a
// drag once it has gone 2 pt, reports min(1, max(0, x / w)).
//
// It follows the playhead clock itself and is opaque (it paints the card's
// fill under itself), so the clock's 60 Hz ticks repaint only it. Main
// thread only.

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class PlayheadClock;
class WaveformPeaks;

class TakeScrubber : public QWidget {
  Q_OBJECT

 public:
  struct Range {
    QUrl url;
    double sourceStart = 0;
    double sourceDuration = 0;
    double timelineStart = 0;
    bool operator==(const Range&) const = default;
  };

  TakeScrubber(PlayheadClock& clock, QWidget* parent = nullptr);
  // Called with the fraction 0…1 of the width that was tapped or dragged to.
  std::function<void(double)> seek;

  void setRange(const Range& range);
  Range range() const { return range_; }
  void setDimmed(bool dimmed);
  bool isDimmed() const { return dimmed_; }

  // The played fraction at `now`: 0 for a range without length.
  static double played(const Range& range, double now);
  double played() const;
  // Whether the playhead bar is drawn (strictly inside the clip).
  bool showsPlayhead() const;

  QSize sizeHint() const override { return {200, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void report(double x);
  QPointer<PlayheadClock> clock_;
  WaveformPeaks* peaks_ = nullptr;
  Range range_;
  bool dimmed_ = false;
  std::optional<double> pressX_;
  bool dragging_ = false;
};
