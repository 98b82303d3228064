#pragma once
// Fixtures of the renderer tests: a shape painter that fills its nominal
// box with the layer's colour (and a text painter that draws a block and
// notes the texts it was asked for), installed for a test's lifetime;
// layers and specs; pixel reads.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Platform/Image/HexColor.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <mutex>

namespace MotionRenderFixtures {

// Fills the slots for its lifetime: rect and circle are solid boxes of
// their nominal size in their colour; text is a 20 × 10 block in its colour,
// its text noted in `texts`.
class PaintersScope {
 public:
  PaintersScope() {
    MotionRenderer::Painters p;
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
    MotionRenderer::setPainters(p);
  }
  ~PaintersScope() { MotionRenderer::setPainters({}); }
  std::mutex lock;
  QStringList texts;
};

// The real text painters and the composer's motion hook, for tests that
// compose or export titles, put back empty when the scope ends.
struct TitleRenderScope {
  TitleRenderScope() {
    FrameComposer::setMotionRenderer(&MotionRenderer::placementImage);
    MotionRenderer::Painters p;
    MotionRenderer::installTextPainters(p);
    MotionRenderer::setPainters(p);
  }
  ~TitleRenderScope() {
    FrameComposer::setMotionRenderer({});
    MotionRenderer::setPainters({});
  }
  TitleRenderScope(const TitleRenderScope&) = delete;
  TitleRenderScope& operator=(const TitleRenderScope&) = delete;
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
  return MotionRenderer::image(s, t, canvas, exact, urls).value_or(QImage());
}

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

}  // namespace MotionRenderFixtures
