#pragma once
// What drawing a composed frame calls on besides the footage: the motion
// renderer with its painters (titles, shapes, paths, pictures, web
// layers), the subject mattes, and the proxy movies the preview decodes in
// place of heavy sources. One value, carried with the video composition
// (export and frame capture) and the preview timeline, and handed to the
// frame composer with each frame.
//
// A default-made value is the real thing: motion placements drawn by
// MotionRenderer::image() with MotionRenderer::realPainters(), no mattes,
// no proxies. A test swaps one part and keeps the rest; an unset motion
// renderer is the real one, never nothing, so no title is dropped for want
// of a set-up. The app adds what is its own: its proxy store and its matte
// cache, through the playback controller (the preview) and the exporter.
//
// Thread contract: a plain value; its functions are called from the
// compositor's lanes and the preview thread at once, so whatever they
// reach must be safe from any thread.

#include "Engine/Composition/QorInstruction.h"
#include "Engine/MotionRenderer/MotionPainters.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>
#include <optional>

struct RenderServices {
  // Draws one motion placement at its clip-local time on a transparent
  // canvas of the given size; a null image draws nothing.
  using MotionImage =
      std::function<QImage(const QorMotionPlacement&, double localSeconds, QSize canvas)>;
  // The decoded frame a matte is made from, upright (the source's display
  // matrix applied); made only when the provider needs it.
  using UprightFrame = std::function<QImage()>;
  // The subject matte (grey, white = subject, upright) of a source at a
  // source time for one subject (none: all), or null when none is known.
  // `exact` (export, frame capture): the matte of this very frame, made
  // from `frame` when it must be; otherwise never waits.
  using SubjectMatte =
      std::function<QImage(const QUrl& source, double sourceSeconds, SubjectMaskMode mode,
                           std::optional<int> subjectIndex, bool exact, const UprightFrame& frame)>;
  // The proxy movies of a source file: the full one (long side ≤ 1920) and
  // the half one (≤ 960), each none while there is none.
  struct Proxies {
    std::optional<QUrl> full;
    std::optional<QUrl> half;
  };
  using ProxyLookup = std::function<Proxies(const QUrl& source)>;

  // Unset: MotionRenderer::image() of the placement's spec with `painters`,
  // the placement's exact flag and its asset table.
  MotionImage motion;
  // The painters the motion renderer draws with (the default motion
  // renderer only).
  MotionRenderer::Painters painters = MotionRenderer::realPainters();
  // Unset: no mattes: behind-subject placements draw normally and
  // subject-masked effects are skipped.
  SubjectMatte subjectMatte;
  // Unset: no file has a proxy.
  ProxyLookup proxies;

  // A shared default-made value (for callers that hold no composition).
  static const RenderServices& standard();

  // The frame of `placement` at `localSeconds` through `motion`, else the
  // motion renderer with `painters`; a null image when it draws nothing.
  QImage motionImage(const QorMotionPlacement& placement, double localSeconds, QSize canvas) const;
  // The frame of `placement` at `localSeconds` drawn onto `canvas`, which
  // must be wholly transparent and of the render size, and the part of it
  // that was drawn (MotionRenderer::drawInto; outside it the canvas stays
  // transparent). Through `motion` when set: its picture, all of it. None
  // when nothing could be drawn (a null picture, no spec).
  std::optional<QRect> drawMotion(const QorMotionPlacement& placement, double localSeconds,
                                  QImage& canvas) const;
  // The subject matte, or null (no provider, or none known).
  QImage matte(const QUrl& source, double sourceSeconds, SubjectMaskMode mode,
               std::optional<int> subjectIndex, bool exact, const UprightFrame& frame = {}) const;
  bool hasMattes() const { return bool(subjectMatte); }
  // The proxies of `source`; none without a lookup.
  Proxies proxiesOf(const QUrl& source) const;
  // The full proxy of `source`, or none.
  std::optional<QUrl> proxyFor(const QUrl& source) const;
  // The half proxy, else the full one (small pictures: filmstrips).
  std::optional<QUrl> smallProxyFor(const QUrl& source) const;
};
