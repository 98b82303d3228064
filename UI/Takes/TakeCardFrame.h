#pragma once
// The frame every take card shares: 14 pt of padding inside a 16 pt rounded
// rectangle of the thin material under an accent wash (0.11 at the top
// leading corner to 0.02 at the bottom trailing one), a 1 pt inside border
// from white 0.2 (top) to 0.05 (bottom), and a black shadow at 0.5, 18 pt
// soft and 6 pt down, drawn in the room the widget keeps around the frame.
//
// The views that follow the 60 Hz playhead (scrubber, elapsed time, the
// spinner) are opaque: they paint the card's fill under themselves through
// paintBehind(), so their per-frame repaints never reach the card's own
// paint. The material is therefore drawn opaque, as it shows over the chat
// column. Main thread only.

#include <QImage>
#include <QWidget>

class QPainter;

class TakeCardFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPadding = 14;
  static constexpr double kRadius = 16;
  // Room around the frame for the shadow (left, top, right, bottom).
  static constexpr QMargins kShadowRoom{10, 4, 10, 16};

  explicit TakeCardFrame(QWidget* parent = nullptr);

  // The frame's rectangle in the widget.
  QRectF frameRect() const;
  // Paints the card fill that lies under `child` (a descendant of a card)
  // into `painter`, which paints `child`; the raised fill when `child` is
  // not inside a card.
  static void paintBehind(QPainter& painter, const QWidget* child);
  // The opaque fill of the material before the accent wash.
  static QColor materialFill();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void paintFill(QPainter& painter) const;
  QImage shadow_;  // for the present size
};
