#pragma once
// Fixtures of the renderer tests: a shape painter that fills its nominal
// box with the layer's colour (and a text painter that draws a block and
// notes the texts it was asked for), which the fixtures' render() and
// hitBoxes() hand to the renderer for a scope's lifetime (the real painters
// outside one); layers and specs; pixel reads.

#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Platform/Image/HexColor.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <mutex>

namespace MotionRenderFixtures {

// The set the innermost PaintersScope holds; null outside one.
inline const MotionRenderer::Painters*& currentPainters() {
  static const MotionRenderer::Painters* current = nullptr;
  return current;
}
// What the fixtures' render() and hitBoxes() draw with.
inline const MotionRenderer::Painters& scopedPainters() {
  return currentPainters() ? *currentPainters() : MotionRenderer::realPainters();
}

// The stand-in slots for its lifetime: rect and circle are solid boxes of
// their nominal size in their colour; text is a 20 × 10 block in its colour,
// its text noted in `texts`. Or, given a set, that set.
class PaintersScope {
 public:
  explicit PaintersScope(MotionRenderer::Painters given)
      : set_(std::move(given)), outer_(currentPainters()) {
    currentPainters() = &set_;
  }
  PaintersScope() : outer_(currentPainters()) {
    MotionRenderer::Painters& p = set_;
    p.shape = [](const MotionLayer& l, QSize canvas,
                 double t) -> std::optional<MotionRenderer::Picture> {
      const std::optional<QSizeF> size = MotionRenderer::shapeSize(l, canvas, t);
      if (!size) return std::nullopt;
      QImage image(size->toSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(colorFromHex(l.colorHex).value_or(Qt::white));
      return MotionRenderer::Picture::at(image);
    };
    p.text = [this](const MotionLayer& l, QSize, double) -> std::optional<MotionRenderer::Picture> {
      if (!l.text || l.text->isEmpty()) return std::nullopt;
      {
        std::lock_guard g(lock);
        texts << *l.text;
      }
      QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
      image.fill(colorFromHex(l.colorHex).value_or(Qt::white));
      return MotionRenderer::Picture::at(image);
    };
    currentPainters() = &set_;
  }
  ~PaintersScope() { currentPainters() = outer_; }
  PaintersScope(const PaintersScope&) = delete;
  PaintersScope& operator=(const PaintersScope&) = delete;
  std::mutex lock;
  QStringList texts;

 private:
  MotionRenderer::Painters set_;
  const MotionRenderer::Painters* outer_;
};

// A square rect `sizeRel` × W wide at (x, y) in `colour`.
inline MotionLayer rect(double x, double y, double sizeRel, const QString& colour = "#FFFFFF") {
  MotionLayer l;
  l.kind = MotionLayer::Kind::rect;
  l.x = x;
  l.y = y;
  l.sizeRel = sizeRel;
  l.colorHex = colour;
  return l;
}

inline MotionSpec spec(QList<MotionLayer> layers, const QString& background = "transparent") {
  MotionSpec s;
  s.durationSeconds = 4;
  s.background = background;
  s.layers = std::move(layers);
  return s;
}

inline QImage render(const MotionSpec& s, QSize canvas, double t = 0.5, bool exact = false,
                     const MotionRenderer::AssetURLProvider& urls = {}) {
  return MotionRenderer::image(s, t, canvas, exact, urls, scopedPainters()).value_or(QImage());
}

inline QList<MotionRenderer::HitBox> hitBoxes(const MotionSpec& s, double t, QSize canvas,
                                              const MotionRenderer::AssetURLProvider& urls) {
  return MotionRenderer::hitBoxes(s, t, canvas, urls, scopedPainters());
}

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

}  // namespace MotionRenderFixtures
