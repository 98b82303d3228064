// The composer's drawing steps on 1080p frames, done two ways on the same
// pictures: QPainter's raster engine (what Platform/Image/PixelOps uses) and
// pixman (SIMD compositing with affine transforms and the PDF blend modes).
// Steps: an affine placement (scale and a small turn, bilinear filter), the
// six blend modes at opacity 0.5 (normal is source-over at 0.5; the others
// are the dissolve between the canvas and the blended picture), and a
// dissolve between two frames. Each pixman run also reports "maxDiff", the
// largest channel difference from QPainter's picture of the same step, and
// "over2", the share of pixels that differ by more than 2 levels.
//
// Argument of the blend benchmarks: the mode (0 normal, 1 screen,
// 2 multiply, 3 overlay, 4 soft light, 5 add).

#include "Platform/Image/PixelOps.h"

#include <QPainter>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr QSize kCanvas(1920, 1080);

// A busy premultiplied picture: gradients and a grid, partly translucent
// when `translucent`.
QImage picture(int seed, bool translucent) {
  QImage img(kCanvas, Pixels::kFormat);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int a = translucent ? 128 + ((x / 64 + y / 64 + seed) % 2) * 127 : 255;
      const int r = (x * 255 / img.width() + seed * 40) % 256;
      const int g = (y * 255 / img.height() + seed * 70) % 256;
      const int b = ((x ^ y) & 0xff);
      row[x] = qPremultiply(qRgba(r, g, b, a));
    }
  }
  return img;
}

const QImage& canvasPicture() {
  static const QImage img = picture(1, false);
  return img;
}
const QImage& layerPicture() {
  static const QImage img = picture(2, true);
  return img;
}

QTransform placement() {
  QTransform t;
  t.translate(960, 540);
  t.rotate(3);
  t.scale(0.93, 0.93);
  t.translate(-960, -540);
  return t;
}

pixman_image_t* wrap(QImage& img) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.width(), img.height(),
                                  reinterpret_cast<uint32_t*>(img.bits()), int(img.bytesPerLine()));
}
pixman_image_t* wrap(const QImage& img) { return wrap(const_cast<QImage&>(img)); }

pixman_op_t pixmanOp(Pixels::Blend mode) {
  switch (mode) {
    case Pixels::Blend::screen:
      return PIXMAN_OP_SCREEN;
    case Pixels::Blend::multiply:
      return PIXMAN_OP_MULTIPLY;
    case Pixels::Blend::overlay:
      return PIXMAN_OP_OVERLAY;
    case Pixels::Blend::softLight:
      return PIXMAN_OP_SOFT_LIGHT;
    case Pixels::Blend::add:
      return PIXMAN_OP_ADD;
    case Pixels::Blend::normal:
      break;
  }
  return PIXMAN_OP_OVER;
}

// Sets the source's transform (canvas → source, as pixman wants it) and
// returns the canvas rectangle the placed picture can touch.
QRect setPlacement(pixman_image_t* src, QSize sourceSize, const QTransform& toCanvas) {
  const QTransform inv = toCanvas.inverted();
  pixman_f_transform f;
  f.m[0][0] = inv.m11();
  f.m[0][1] = inv.m21();
  f.m[0][2] = inv.m31();
  f.m[1][0] = inv.m12();
  f.m[1][1] = inv.m22();
  f.m[1][2] = inv.m32();
  f.m[2][0] = 0;
  f.m[2][1] = 0;
  f.m[2][2] = 1;
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  return toCanvas.mapRect(QRectF(QPointF(), QSizeF(sourceSize))).toAlignedRect();
}

// The pixman form of Pixels::blend: normal and the PDF modes take the
// opacity as a solid mask (the masked PDF blend over an opaque canvas is
// exactly the dissolve); add clamps, so it is blended on a copy and the copy
// laid over at the opacity.
void pixmanBlend(QImage& canvas, const QImage& source, const QTransform& toCanvas,
                 Pixels::Blend mode, double opacity) {
  pixman_image_t* dst = wrap(canvas);
  pixman_image_t* src = wrap(source);
  const QRect box = setPlacement(src, source.size(), toCanvas) & canvas.rect();
  const pixman_color_t alpha{0, 0, 0, uint16_t(std::lround(opacity * 0xffff))};
  pixman_image_t* mask = opacity < 0.999 ? pixman_image_create_solid_fill(&alpha) : nullptr;
  if (mode == Pixels::Blend::add && mask) {
    QImage blended = canvas.copy(box);
    pixman_image_t* b = wrap(blended);
    pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, b, box.x(), box.y(), 0, 0, 0, 0,
                             box.width(), box.height());
    pixman_image_composite32(PIXMAN_OP_OVER, b, mask, dst, 0, 0, 0, 0, box.x(), box.y(),
                             box.width(), box.height());
    pixman_image_unref(b);
  } else {
    pixman_image_composite32(pixmanOp(mode), src, mask, dst, box.x(), box.y(), 0, 0, box.x(),
                             box.y(), box.width(), box.height());
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void pixmanDissolve(QImage& canvas, const QImage& target, double t) {
  pixman_image_t* dst = wrap(canvas);
  pixman_image_t* src = wrap(target);
  const pixman_color_t alpha{0, 0, 0, uint16_t(std::lround(t * 0xffff))};
  pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
  // Over an opaque canvas with an opaque target, source-over through the
  // mask is the linear mix.
  pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, canvas.width(),
                           canvas.height());
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// The largest channel difference and the share of pixels differing by more
// than 2 levels in some channel.
void compare(benchmark::State& state, const QImage& a, const QImage& b) {
  int worst = 0;
  int64_t off = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < a.width(); ++x) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(p[x * 4 + c] - q[x * 4 + c]));
      worst = std::max(worst, d);
      off += d > 2;
    }
  }
  state.counters["maxDiff"] = worst;
  state.counters["over2"] = double(off) / (double(a.width()) * a.height());
}

QImage painterPlaced() {
  QImage c = canvasPicture().copy();
  Pixels::drawOver(c, layerPicture(), placement());
  return c;
}

void placeQPainter(benchmark::State& state) {
  QImage c = canvasPicture().copy();
  for (auto _ : state) Pixels::drawOver(c, layerPicture(), placement());
  benchmark::DoNotOptimize(c.constBits());
}

void placePixman(benchmark::State& state) {
  QImage c = canvasPicture().copy();
  for (auto _ : state) pixmanBlend(c, layerPicture(), placement(), Pixels::Blend::normal, 1);
  QImage once = canvasPicture().copy();
  pixmanBlend(once, layerPicture(), placement(), Pixels::Blend::normal, 1);
  compare(state, once, painterPlaced());
}

void blendQPainter(benchmark::State& state) {
  const auto mode = Pixels::Blend(state.range(0));
  QImage c = canvasPicture().copy();
  for (auto _ : state) Pixels::blend(c, layerPicture(), QTransform(), mode, 0.5);
  benchmark::DoNotOptimize(c.constBits());
}

void blendPixman(benchmark::State& state) {
  const auto mode = Pixels::Blend(state.range(0));
  QImage c = canvasPicture().copy();
  for (auto _ : state) pixmanBlend(c, layerPicture(), QTransform(), mode, 0.5);
  QImage ours = canvasPicture().copy();
  pixmanBlend(ours, layerPicture(), QTransform(), mode, 0.5);
  QImage painter = canvasPicture().copy();
  Pixels::blend(painter, layerPicture(), QTransform(), mode, 0.5);
  compare(state, ours, painter);
}

void dissolveQPainter(benchmark::State& state) {
  QImage c = canvasPicture().copy();
  const QImage other = picture(3, false);
  for (auto _ : state) Pixels::dissolve(c, other, 0.4);
  benchmark::DoNotOptimize(c.constBits());
}

void dissolvePixman(benchmark::State& state) {
  QImage c = canvasPicture().copy();
  const QImage other = picture(3, false);
  for (auto _ : state) pixmanDissolve(c, other, 0.4);
  QImage ours = canvasPicture().copy();
  pixmanDissolve(ours, other, 0.4);
  QImage painter = canvasPicture().copy();
  Pixels::dissolve(painter, other, 0.4);
  compare(state, ours, painter);
}

BENCHMARK(placeQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(placePixman)->Unit(benchmark::kMillisecond);
BENCHMARK(blendQPainter)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(blendPixman)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(dissolveQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(dissolvePixman)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
