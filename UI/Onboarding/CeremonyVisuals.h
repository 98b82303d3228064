#pragma once
// The look of the first-run introduction: the dark vignette behind it and
// the slow accent-coloured glow that breathes around the wordmark.
//
// Thread contract: main thread only.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

class QGraphicsDropShadowEffect;
class QPainter;
class QWidget;

namespace CeremonyBackdrop {
// Paints the backdrop over `size` at the painter's opacity: with R = 0.78 ×
// the larger side, a centred black vignette (92 %, 55 %, 25 %, clear out to
// R), a shadow pool at (32 %, 72 %) (black 32 % from 40 px out to 0.55 R)
// and a faint light at (62 %, 32 %) (white 5 % out to 0.45 R) added on top.
void paint(QPainter& painter, QSizeF size);
}  // namespace CeremonyBackdrop

// A breathing glow around a widget's drawing: a shadow of the accent colour
// with no offset, its opacity 0.3 + 0.3 × (sin(t × 5π/6) + 1) / 2 for t in
// seconds (a 2.4 s period), redrawn at most every 50 ms while active.
class FireGlow : public QObject {
  Q_OBJECT

 public:
  FireGlow(QWidget& target, double radius);
  ~FireGlow() override;

  void setActive(bool active);
  bool isActive() const { return active_; }
  // The glow's opacity at `seconds` on any clock.
  static double opacityAt(double seconds);

 private:
  void breathe();

  QPointer<QGraphicsDropShadowEffect> effect_;
  QTimer timer_;
  bool active_ = false;
};
