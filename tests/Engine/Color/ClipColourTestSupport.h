#pragma once
// Scripted renders for the colour reads, and the reference's sources put
// back as the process started when the scope ends.

#include "Engine/Color/ClipColour.h"
#include "Engine/Color/ReferenceLook.h"

#include <QColor>
#include <QImage>

#include <functional>

namespace ClipColourTest {

struct PortsReset {
  PortsReset() = default;
  PortsReset(const PortsReset&) = delete;
  PortsReset& operator=(const PortsReset&) = delete;
  ~PortsReset() { ReferenceLook::sources() = ReferenceLook::leastSources(); }
};

// A picture of one colour, 64 × 36.
inline QImage flat(QColor colour, QSize size = {64, 36}) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

// Renders a flat picture of `colourAt(t)` at the asked time; an invalid
// colour fails the render as an empty timeline would.
inline ClipColour::Renderer flatRenderer(std::function<QColor(double)> colourAt) {
  return [colourAt](const ProjectState&, double t, double) {
    const QColor colour = colourAt(t);
    if (!colour.isValid()) throw QorError::captureFailed(FrameCapture::Reason::timelineEmpty);
    return FrameCapture::Rendered{flat(colour), std::round(t * 1000) / 1000};
  };
}

}  // namespace ClipColourTest
