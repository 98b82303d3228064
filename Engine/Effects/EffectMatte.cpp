#include "Engine/Effects/EffectMatte.h"

#include "Engine/Effects/EffectPool.h"
#include "Engine/Effects/EffectStages.h"
#include "Engine/Effects/GradeCubes.h"
#include "Platform/Image/EffectKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Overlap of the pixel [i, i + 1) with [low, high).
float coverage(int i, double low, double high) {
  return float(std::clamp(std::min(high, i + 1.0) - std::max(low, double(i)), 0.0, 1.0));
}

std::vector<float> rectMatte(const EffectMatte::Shape& s, QSize extent) {
  const int w = extent.width();
  const int h = extent.height();
  std::vector<float> cols(static_cast<size_t>(w));
  std::vector<float> rows(static_cast<size_t>(h));
  for (int x = 0; x < w; ++x) cols[size_t(x)] = coverage(x, s.centre.x() - s.a, s.centre.x() + s.a);
  for (int y = 0; y < h; ++y) rows[size_t(y)] = coverage(y, s.centre.y() - s.b, s.centre.y() + s.b);
  std::vector<float> out = Pixels::takePlane(size_t(w) * size_t(h));
  Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y)
      for (int x = 0; x < w; ++x) out[y * size_t(w) + size_t(x)] = rows[y] * cols[size_t(x)];
  });
  if (s.blurRadius > 0) Pixels::gaussianBlur(out, w, h, s.blurRadius);
  return out;
}

// A radial ramp, white inside (1 − f)·R and black from R on, drawn as a
// circle of radius R = max(a, b), squeezed to the half sizes, turned and
// moved to the centre.
std::vector<float> ellipseMatte(const EffectMatte::Shape& s, double f, QSize extent) {
  const int w = extent.width();
  const int h = extent.height();
  const double R = std::max(s.a, s.b);
  const double inner = (1 - f) * R;
  const double theta = s.rotationDeg * std::numbers::pi / 180;
  const double cs = std::cos(theta);
  const double sn = std::sin(theta);
  const double sx = R / s.a;
  const double sy = R / s.b;
  std::vector<float> out = Pixels::takePlane(size_t(w) * size_t(h));
  Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      const double py = double(y) + 0.5 - s.centre.y();
      for (int x = 0; x < w; ++x) {
        const double px = x + 0.5 - s.centre.x();
        // Undo the turn (clockwise on screen, y down), then the squeeze.
        const double u = (cs * px + sn * py) * sx;
        const double v = (-sn * px + cs * py) * sy;
        const double d = std::hypot(u, v);
        float value;
        if (d >= R)
          value = 0;
        else if (d <= inner)
          value = 1;
        else
          value = float((R - d) / (R - inner));
        out[y * size_t(w) + size_t(x)] = value;
      }
    }
  });
  return out;
}

// The planes blurred by `radius` into new planes, bands of every plane side
// by side on the stack's pool, or null when the radius is one the blur
// reduces the picture for (the caller then blurs in place).
bool blurInto(const std::vector<const std::vector<float>*>& from,
              const std::vector<std::vector<float>*>& to, int w, int h, double radius) {
  if (Pixels::blurCell(radius) != 1 || EffectStages::plainStages()) return false;
  const int perBand = std::max(16, h / std::max(2, 2 * (EffectPool::helpers() + 1)));
  const int bands = (h + perBand - 1) / perBand;
  EffectPool::run(from.size() * size_t(bands), [&](size_t piece) {
    const size_t plane = piece / size_t(bands);
    const int band = int(piece % size_t(bands));
    Pixels::blurRowsExact(*from[plane], *to[plane], w, h, radius, band * perBand,
                          std::min(h, (band + 1) * perBand));
  });
  return true;
}

// A plane blurred by `radius`, edge repeated (gaussianBlur's values).
void blurPlane(std::vector<float>& plane, int w, int h, double radius) {
  Pixels::ScratchPlane blurred(plane.size());
  if (blurInto({&plane}, {&*blurred}, w, h, radius))
    std::swap(plane, *blurred);
  else
    Pixels::gaussianBlur(plane, w, h, radius);
}

// The colour key of `source`: its grey cube walked in bands on the
// stack's pool (cubePlane's values).
std::vector<float> key(const Pixels::FloatImage& source, const EffectMask& mask) {
  if (EffectStages::plainStages()) return ColorKey::matte(source, mask);
  const auto cube = ColorKey::maskCube(mask);
  const Pixels::GreyCube grey = Pixels::greyCube(cube->data.constData(), cube->size);
  std::vector<float> out = Pixels::takePlane(source.pixels());
  const float* alpha = source.alpha.empty() ? nullptr : source.alpha.data();
  EffectPool::forRows(source.height, source.width, [&](int from, int to) {
    const size_t w = size_t(source.width);
    Pixels::greyCubePixels(source.rgb[0].data(), source.rgb[1].data(), source.rgb[2].data(), alpha,
                           grey, size_t(from) * w, size_t(to) * w, out.data());
  });
  return out;
}

// The colour key of `source` softened by `radius` first.
std::vector<float> softenedKey(const Pixels::FloatImage& source, const EffectMask& mask,
                               double radius) {
  Pixels::FloatImage softened;
  softened.width = source.width;
  softened.height = source.height;
  std::vector<const std::vector<float>*> from = {&source.rgb[0], &source.rgb[1], &source.rgb[2]};
  std::vector<std::vector<float>*> to = {&softened.rgb[0], &softened.rgb[1], &softened.rgb[2]};
  if (!source.alpha.empty()) {
    from.push_back(&source.alpha);
    to.push_back(&softened.alpha);
  }
  for (auto* plane : to) *plane = Pixels::takePlane(source.pixels());
  if (!blurInto(from, to, source.width, source.height, radius)) {
    for (size_t i = 0; i < from.size(); ++i)
      std::copy(from[i]->begin(), from[i]->end(), to[i]->begin());
    Pixels::gaussianBlur(softened, radius);
  }
  std::vector<float> keyed = key(softened, mask);
  for (auto* plane : to) Pixels::givePlane(std::move(*plane));
  return keyed;
}

}  // namespace

namespace EffectMatte {

double featherFraction(const EffectMask& mask) {
  return mask.feather > 0 ? std::min(mask.feather, 1.0) : 0.0;
}

Shape shape(const EffectMask& mask, QSize extent) {
  const double W = extent.width();
  const double H = extent.height();
  Shape s;
  s.centre = QPointF(W * mask.x, H * mask.y);
  s.a = std::max(W * mask.width / 2, 1.0);
  s.b = std::max(H * mask.height / 2, 1.0);
  if (std::isnan(s.a)) s.a = 1;
  if (std::isnan(s.b)) s.b = 1;
  if (mask.shape == EffectMask::Shape::ellipse) {
    s.rotationDeg = std::isfinite(mask.rotationDeg) ? mask.rotationDeg : 0;
  } else {
    const double r = featherFraction(mask) * std::min(s.a, s.b) * 0.5;
    s.blurRadius = r > 0.5 ? r : 0;
  }
  return s;
}

double subjectFeather(const EffectMask& mask, int height) {
  return height / 1080.0 * featherFraction(mask) * 40;
}

double colorRangeFeather(const EffectMask& mask, int height) {
  return height / 1080.0 * featherFraction(mask) * 24;
}

}  // namespace EffectMatte

namespace ClipEffectRenderer {

std::optional<std::vector<float>> matte(const EffectMask& mask, QSize extent,
                                        const std::vector<float>* subjectMask,
                                        const Pixels::FloatImage* source) {
  const int w = extent.width();
  const int h = extent.height();
  if (w <= 1 || h <= 1) return std::nullopt;
  const size_t pixels = size_t(w) * size_t(h);
  std::vector<float> out;
  switch (mask.kind) {
    case EffectMask::Kind::subject: {
      if (!subjectMask || subjectMask->size() != pixels) return std::nullopt;
      out = Pixels::takePlane(pixels);
      std::copy(subjectMask->begin(), subjectMask->end(), out.begin());
      const double r = EffectMatte::subjectFeather(mask, h);
      if (r > 0.3) blurPlane(out, w, h, r);
      break;
    }
    case EffectMask::Kind::colorRange: {
      if (!source || source->width != w || source->height != h) return std::nullopt;
      const double p = h / 1080.0 * 1.5;
      out = p > 0.5 ? softenedKey(*source, mask, p) : key(*source, mask);
      const double r = EffectMatte::colorRangeFeather(mask, h);
      if (r > 0.3) blurPlane(out, w, h, r);
      break;
    }
    case EffectMask::Kind::shape: {
      const EffectMatte::Shape s = EffectMatte::shape(mask, extent);
      out = mask.shape == EffectMask::Shape::rect
                ? rectMatte(s, extent)
                : ellipseMatte(s, EffectMatte::featherFraction(mask), extent);
      break;
    }
  }
  if (mask.inverted)
    for (float& v : out) v = 1 - v;
  return out;
}

}  // namespace ClipEffectRenderer
