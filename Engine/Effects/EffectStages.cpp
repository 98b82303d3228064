#include "Engine/Effects/EffectStages.h"

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/EffectPool.h"
#include "Engine/Effects/EffectTables.h"
#include "Platform/Image/EffectKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

using Pixels::FloatImage;

bool degenerate(const FloatImage& im) { return im.width <= 1 || im.height <= 1; }

// 0...1, not-a-number as 0.
double unit(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }
float unitf(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

double smoothstep(double e0, double e1, double x) {
  const double t = unit((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// ---- the noise field -----------------------------------------------------

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The grey of a cell of the field: three uniform channels of 10 bits from
// one hash of the cell, weighted by luma.
float cell(int64_t ix, int64_t iy) {
  const uint32_t h = mix(uint32_t(ix) * 0x9e3779b1U ^ (uint32_t(iy) * 0x85ebca77U + 0x632be5abU));
  constexpr float kUnit = 1.0f / 1024.0f;
  const float r = float(h & 1023U) * kUnit;
  const float g = float((h >> 10) & 1023U) * kUnit;
  const float b = float((h >> 20) & 1023U) * kUnit;
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// The field moved by `offset` cells and then scaled by `s`, sampled at the
// pixel centres with bilinear filtering between cell centres.
std::vector<float> noisePlane(int w, int h, double s, EffectStages::GrainOffset offset) {
  std::vector<float> out = Pixels::takePlane(size_t(w) * size_t(h));
  // Cell coordinate of pixel x: (x + 0.5) / s − offset − 0.5.
  const auto first = [&](double cells) { return int64_t(std::floor(cells)); };
  const int64_t cx0 = first(0.5 / s - 0.5) - offset.x;
  const int64_t cy0 = first(0.5 / s - 0.5) - offset.y;
  const int cw = int(std::ceil(w / s)) + 2;
  const int ch = int(std::ceil(h / s)) + 2;
  Pixels::ScratchPlane scratch(size_t(cw) * size_t(ch));
  std::vector<float>& cells = *scratch;
  Pixels::forEachRows(ch, cw, [&](size_t from, size_t to) {
    for (size_t j = from; j < to; ++j)
      for (int i = 0; i < cw; ++i)
        cells[j * size_t(cw) + size_t(i)] = cell(cx0 + i, cy0 + int64_t(j));
  });
  if (s == 1) {  // whole cells: no filtering
    Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
      for (size_t y = from; y < to; ++y)
        std::copy_n(&cells[y * size_t(cw)], w, &out[y * size_t(w)]);
    });
    return out;
  }
  Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      const double v = (double(y) + 0.5) / s - 0.5 - double(offset.y) - double(cy0);
      const int j = std::clamp(int(std::floor(v)), 0, ch - 2);
      const float fy = float(v - j);
      const float* row0 = &cells[size_t(j) * size_t(cw)];
      const float* row1 = row0 + cw;
      for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5) / s - 0.5 - double(offset.x) - double(cx0);
        const int i = std::clamp(int(std::floor(u)), 0, cw - 2);
        const float fx = float(u - i);
        const float top = row0[i] + (row0[i + 1] - row0[i]) * fx;
        const float bottom = row1[i] + (row1[i + 1] - row1[i]) * fx;
        out[y * size_t(w) + size_t(x)] = top + (bottom - top) * fy;
      }
    }
  });
  return out;
}

// A radial ramp about the picture's centre: 0 within `inner`, 1 from
// `outer` on, linear between.
float ramp(double d, double inner, double outer) {
  if (d <= inner) return 0;
  if (d >= outer) return 1;
  return float((d - inner) / (outer - inner));
}

std::atomic<bool> g_plain{false};

// The aberration's planes through the row resampler: red enlarged, blue
// reduced, into new planes that then replace the picture's (the source
// rows each output row reads stay untouched until then). With `fade`,
// pixels inside the ramp's inner circle keep their value and are not
// resampled.
void chromaByRows(FloatImage& image, double k, bool fade) {
  const int w = image.width;
  const int h = image.height;
  const Pixels::CentreScale enlarge(w, h, 1 + k);
  const Pixels::CentreScale reduce(w, h, 1 - k);
  Pixels::ScratchPlane red(image.pixels());
  Pixels::ScratchPlane blue(image.pixels());
  const float* srcRed = image.rgb[0].data();
  const float* srcBlue = image.rgb[2].data();
  const double R = std::max(w, h) / 2.0;
  const double cx = w / 2.0;
  const double cy = h / 2.0;
  const double inner = 0.45 * R;
  EffectPool::forRows(h, w, [&](int from, int to) {
    thread_local std::vector<float> rowRed, rowBlue;
    rowRed.resize(size_t(w));
    rowBlue.resize(size_t(w));
    for (int y = from; y < to; ++y) {
      const size_t row = size_t(y) * size_t(w);
      float* outRed = red->data() + row;
      float* outBlue = blue->data() + row;
      if (!fade) {
        enlarge.row(srcRed, y, 0, w, outRed);
        reduce.row(srcBlue, y, 0, w, outBlue);
        continue;
      }
      // Columns [clearFrom, clearTo) lie well inside the inner circle,
      // where the ramp is 0: their values stay.
      const double dy = y + 0.5 - cy;
      const double reach = inner * inner - dy * dy;
      int clearFrom = 0, clearTo = 0;
      if (reach > 4) {
        const double half = std::sqrt(reach) - 1;
        clearFrom = std::clamp(int(std::ceil(cx - 0.5 - half)), 0, w);
        clearTo = std::clamp(int(std::floor(cx - 0.5 + half)) + 1, clearFrom, w);
      }
      std::copy(srcRed + row + clearFrom, srcRed + row + clearTo, outRed + clearFrom);
      std::copy(srcBlue + row + clearFrom, srcBlue + row + clearTo, outBlue + clearFrom);
      for (const auto& [x0, x1] : {std::pair{0, clearFrom}, std::pair{clearTo, w}}) {
        if (x0 >= x1) continue;
        enlarge.row(srcRed, y, x0, x1, rowRed.data());
        reduce.row(srcBlue, y, x0, x1, rowBlue.data());
        for (int x = x0; x < x1; ++x) {
          const double dx = x + 0.5 - cx;
          const float m = ramp(std::sqrt(dx * dx + dy * dy), inner, R);
          const float r0 = srcRed[row + size_t(x)];
          const float b0 = srcBlue[row + size_t(x)];
          outRed[x] = r0 + (rowRed[size_t(x)] - r0) * m;
          outBlue[x] = b0 + (rowBlue[size_t(x)] - b0) * m;
        }
      }
    }
  });
  std::swap(image.rgb[0], *red);
  std::swap(image.rgb[2], *blue);
}

}  // namespace

namespace EffectStages {

void setPlainStages(bool plain) { g_plain = plain; }
bool plainStages() { return g_plain; }

void applyCurves(const CurveSet& curves, FloatImage& image) {
  if (curves.master.size() < 2 && curves.red.size() < 2 && curves.green.size() < 2 &&
      curves.blue.size() < 2)
    return;
  const auto table = CurveTableCache::table(curves);
  Pixels::applyCurves(image, table->constData(), CurveTableCache::kSamples);
}

void applyHueShifts(const QList<HueShift>& shifts, FloatImage& image) {
  QList<HueShift> active;
  for (const HueShift& s : shifts)
    if (!(s.hueDelta == 0 && s.satScale == 1 && s.lumScale == 1)) active.append(s);
  if (active.isEmpty()) return;
  const auto cube = HueShiftCube::cube(active);
  if (!cube) return;
  Pixels::applyCube(image, cube->data.constData(), cube->size);
}

GrainOffset grainOffset(double frameTime) {
  const double frames = frameTime * 30;
  const qint64 n = std::isfinite(frames) && std::abs(frames) < 1e15 ? std::llround(frames) : 0;
  return {(137 * n) % 2048, (311 * n) % 2048};
}

void applyGrain(const GrainSettings& grain, FloatImage& image, double frameTime) {
  if (degenerate(image)) return;
  const int w = image.width;
  const int h = image.height;
  const float I = float(unit(grain.amount / 100) * 0.16);
  const double s = h / 1080.0 * (grain.size > 0.25 ? grain.size : 0.25);
  std::vector<float> noise = noisePlane(w, h, s, grainOffset(frameTime));
  const double r = 0.6 * s;
  float gain = 1;
  if (r >= 0.45) {
    if (!plainStages() && Pixels::blurCell(r) == 1) {  // bands side by side
      std::vector<float> blurred = Pixels::takePlane(noise.size());
      EffectPool::forRows(h, w, [&](int from, int to) {
        Pixels::blurRowsExact(noise, blurred, w, h, r, from, to);
      });
      std::swap(noise, blurred);
      Pixels::givePlane(std::move(blurred));
    } else {
      Pixels::gaussianBlur(noise, w, h, r);
    }
    gain = 1.9f;
  }
  const float spread = I * gain;
  const float bias = float(unit(grain.shadowBias / 100));
  float* red = image.rgb[0].data();
  float* green = image.rgb[1].data();
  float* blue = image.rgb[2].data();
  const float* alpha = image.alpha.empty() ? nullptr : image.alpha.data();
  Pixels::forEachPiece(image.pixels(), [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      float d = spread * (2 * noise[i] - 1);
      if (bias > 0) {
        const float Y = 0.2126f * red[i] + 0.7152f * green[i] + 0.0722f * blue[i];
        d *= 1 - unitf(bias * Y);
      }
      if (alpha) d *= alpha[i];
      red[i] += d;
      green[i] += d;
      blue[i] += d;
    }
  });
  Pixels::givePlane(std::move(noise));
}

void applyBloom(const GlowSettings& glow, FloatImage& image, bool halation) {
  if (degenerate(image)) return;
  const float t = float(std::min(unit(glow.threshold / 100), 0.99));
  const float s = float(unit(glow.strength / 100));
  const double scaled = image.height / 1080.0 * glow.radius;
  const double radius = scaled > 1 ? scaled : 1;
  const float d = std::max(1 - t, 0.01f);
  std::array<double, 3> tint =
      halation ? std::array<double, 3>{1, 0.38, 0.18} : std::array<double, 3>{1, 1, 1};
  if (glow.tintHex)
    if (const auto parsed = ClipEffectRenderer::rgb(*glow.tintHex)) tint = *parsed;
  // The highlights above the threshold, stretched back to 0...1 and tinted.
  std::array<std::vector<float>, 3> light;
  if (plainStages()) {
    for (size_t c = 0; c < 3; ++c) {
      light[c] = Pixels::takePlane(image.pixels());
      std::copy(image.rgb[c].begin(), image.rgb[c].end(), light[c].begin());
      float* p = light[c].data();
      const float k = float(tint[c]) * s / d;
      Pixels::forEachPiece(light[c].size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) p[i] = (std::clamp(p[i], t, 1.0f) - t) * k;
      });
    }
    Pixels::gaussianBlur({&light[0], &light[1], &light[2]}, image.width, image.height, radius);
  } else {
    // Read straight from the picture into spare planes, then each plane
    // blurred on its own worker.
    for (auto& plane : light) plane = Pixels::takePlane(image.pixels());
    EffectPool::forRows(image.height, image.width, [&](int from, int to) {
      const size_t first = size_t(from) * size_t(image.width);
      const size_t end = size_t(to) * size_t(image.width);
      for (size_t c = 0; c < 3; ++c) {
        const float* p = image.rgb[c].data();
        float* q = light[c].data();
        const float k = float(tint[c]) * s / d;
        for (size_t i = first; i < end; ++i) q[i] = (std::clamp(p[i], t, 1.0f) - t) * k;
      }
    });
    EffectPool::run(
        3, [&](size_t c) { Pixels::gaussianBlur(light[c], image.width, image.height, radius); });
  }
  for (size_t c = 0; c < 3; ++c) {  // screen
    float* p = image.rgb[c].data();
    const float* l = light[c].data();
    Pixels::forEachPiece(light[c].size(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) p[i] = p[i] + l[i] - p[i] * l[i];
    });
  }
  for (auto& plane : light) Pixels::givePlane(std::move(plane));
}

void applyChromaAb(const ChromaAbSettings& chroma, FloatImage& image) {
  if (degenerate(image)) return;
  const double px = image.height / 1080.0 * chroma.strength;
  if (!(px > 0.01)) return;
  const int w = image.width;
  const int h = image.height;
  const double k = px / std::max(w, h);
  if (!plainStages()) {
    chromaByRows(image, k, chroma.cornerOnly);
    return;
  }
  Pixels::ScratchPlane red(image.pixels());
  Pixels::ScratchPlane blue(image.pixels());
  Pixels::scaleAboutCentre(image.rgb[0], *red, w, h, 1 + k);
  Pixels::scaleAboutCentre(image.rgb[2], *blue, w, h, 1 - k);
  if (!chroma.cornerOnly) {
    std::swap(image.rgb[0], *red);
    std::swap(image.rgb[2], *blue);
    return;
  }
  const double R = std::max(w, h) / 2.0;
  const double cx = w / 2.0;
  const double cy = h / 2.0;
  Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = y * size_t(w) + size_t(x);
        const double dx = x + 0.5 - cx;
        const double dy = double(y) + 0.5 - cy;
        const float m = ramp(std::sqrt(dx * dx + dy * dy), 0.45 * R, R);
        image.rgb[0][i] += ((*red)[i] - image.rgb[0][i]) * m;
        image.rgb[2][i] += ((*blue)[i] - image.rgb[2][i]) * m;
      }
  });
}

void applyVignette(const VignetteSettings& v, FloatImage& image) {
  if (degenerate(image)) return;
  const int w = image.width;
  const int h = image.height;
  const double half = std::hypot(w, h) / 2;
  const double intensity = std::isfinite(v.amount) ? v.amount / 100 * 2 : 0;
  const double start = (std::isfinite(v.radius) ? v.radius : 0) / 100 * half;
  const double width = std::max(unit(v.softness / 100), 0.001) * half;
  const double cx = w / 2.0;
  const double cy = h / 2.0;
  const bool skipInside = start > 0 && !plainStages();
  Pixels::forEachRows(h, w, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      const double dy = double(y) + 0.5 - cy;
      // Columns [clearFrom, clearTo) lie well inside the radius.
      int clearFrom = 0, clearTo = 0;
      if (const double reach = start * start - dy * dy; skipInside && reach > 4) {
        const double half = std::sqrt(reach) - 1;
        clearFrom = std::clamp(int(std::ceil(cx - 0.5 - half)), 0, w);
        clearTo = std::clamp(int(std::floor(cx - 0.5 + half)) + 1, clearFrom, w);
      }
      for (int x = 0; x < w; ++x) {
        if (x == clearFrom && clearTo > clearFrom) x = clearTo;
        if (x >= w) break;
        const double dx = x + 0.5 - cx;
        const double d2 = dx * dx + dy * dy;
        if (start > 0 && d2 <= start * start) continue;  // inside the radius: untouched
        const float f =
            float(unit(1 - intensity * smoothstep(start, start + width, std::sqrt(d2))));
        const size_t i = y * size_t(w) + size_t(x);
        for (auto& plane : image.rgb) plane[i] *= f;
      }
    }
  });
}

void applyBlur(double radius, FloatImage& image) {
  if (radius > 0) Pixels::gaussianBlur(image, radius);
}

void maskedBlur(double radius, FloatImage& image, const std::vector<float>& weight) {
  if (!(radius > 0) || weight.size() != image.pixels()) return;
  const int w = image.width;
  const int h = image.height;
  Pixels::ScratchPlane unitWeight(weight.size());
  std::vector<float>& m = *unitWeight;
  std::transform(weight.begin(), weight.end(), m.begin(), unitf);
  Pixels::ScratchPlane blurredWeight(weight.size());
  std::vector<float>& divisor = *blurredWeight;
  std::copy(m.begin(), m.end(), divisor.begin());
  std::vector<std::vector<float>*> planes = {&divisor};
  for (auto& plane : image.rgb) planes.push_back(&plane);
  if (!image.alpha.empty()) planes.push_back(&image.alpha);
  for (size_t k = 1; k < planes.size(); ++k) {
    float* p = planes[k]->data();
    Pixels::forEachPiece(m.size(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) p[i] *= m[i];
    });
  }
  Pixels::gaussianBlur(planes, w, h, radius);
  for (size_t k = 1; k < planes.size(); ++k) {
    float* p = planes[k]->data();
    Pixels::forEachPiece(m.size(), [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i)
        p[i] = m[i] > 0 ? p[i] / std::max(divisor[i], 1e-6f) : 0.0f;
    });
  }
}

MatteBox matteBox(const std::vector<float>& matte, int width, int height) {
  if (width <= 0 || height <= 0 || matte.size() != size_t(width) * size_t(height)) return {};
  std::mutex lock;
  MatteBox box{width, height, 0, 0};
  EffectPool::forRows(height, width, [&](int from, int to) {
    MatteBox band{width, height, 0, 0};
    for (int y = from; y < to; ++y) {
      const float* row = matte.data() + size_t(y) * size_t(width);
      int x0 = 0;
      while (x0 < width && !(row[x0] > 0)) ++x0;
      if (x0 == width) continue;
      int x1 = width;
      while (!(row[x1 - 1] > 0)) --x1;
      band.left = std::min(band.left, x0);
      band.right = std::max(band.right, x1);
      band.top = std::min(band.top, y);
      band.bottom = y + 1;
    }
    if (band.isEmpty()) return;
    const std::lock_guard guard(lock);
    box.left = std::min(box.left, band.left);
    box.top = std::min(box.top, band.top);
    box.right = std::max(box.right, band.right);
    box.bottom = std::max(box.bottom, band.bottom);
  });
  return box.isEmpty() ? MatteBox{} : box;
}

void drawMaskedBlur(double radius, FloatImage& image, const std::vector<float>& matte,
                    double amount) {
  // No blur: the picture shows through unchanged.
  if (!(radius > 0) || matte.size() != image.pixels()) return;
  const int w = image.width;
  const int h = image.height;
  const MatteBox inside = matteBox(matte, w, h);
  if (inside.isEmpty()) return;
  // The blur's box: the matte's box and the blur's reach around it, its
  // corner on the reduced blur's cells, its far edges on whole cells or on
  // the picture's own edges; the whole picture when it is too small to be
  // reduced.
  const int cell = Pixels::blurCell(radius);
  const int reach = Pixels::blurReach(radius);
  MatteBox box{0, 0, w, h};
  if (w >= 2 * cell && h >= 2 * cell) {
    const auto lower = [&](int v) { return std::max(0, v - reach) / cell * cell; };
    const auto upper = [&](int v, int edge) {
      const int far = (v + reach + cell - 1) / cell * cell;
      return far >= edge ? edge : far;
    };
    box = {lower(inside.left), lower(inside.top), upper(inside.right, w), upper(inside.bottom, h)};
  }
  const int bw = box.right - box.left;
  const int bh = box.bottom - box.top;
  const size_t boxPixels = size_t(bw) * size_t(bh);
  const bool alpha = !image.alpha.empty();
  // Weight, then the colour (and alpha) planes times the weight, in the box.
  std::vector<std::vector<float>> planes(alpha ? 5 : 4);
  for (auto& plane : planes) plane = Pixels::takePlane(boxPixels);
  std::vector<const float*> source = {image.rgb[0].data(), image.rgb[1].data(),
                                      image.rgb[2].data()};
  if (alpha) source.push_back(image.alpha.data());
  EffectPool::forRows(bh, bw, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      const size_t in = size_t(y + box.top) * size_t(w) + size_t(box.left);
      const size_t out = size_t(y) * size_t(bw);
      for (int x = 0; x < bw; ++x) planes[0][out + size_t(x)] = unitf(matte[in + size_t(x)]);
      for (size_t c = 0; c < source.size(); ++c) {
        const float* p = source[c] + in;
        float* q = planes[c + 1].data() + out;
        const float* m = planes[0].data() + out;
        for (int x = 0; x < bw; ++x) q[x] = p[x] * m[x];
      }
    }
  });
  EffectPool::run(planes.size(),
                  [&](size_t i) { Pixels::gaussianBlur(planes[i], bw, bh, radius); });
  // Quotient, matte and mix in one pass over the matte's box.
  const float t = float(std::clamp(amount, 0.0, 1.0));
  const bool mix = !(amount >= 1);
  std::vector<float*> target = {image.rgb[0].data(), image.rgb[1].data(), image.rgb[2].data()};
  if (alpha) target.push_back(image.alpha.data());
  const int bottom = inside.bottom - box.top;
  const int top = inside.top - box.top;
  const int span = inside.right - inside.left;
  EffectPool::forRows(bottom - top, span, [&](int from, int to) {
    thread_local std::vector<float> weights, divisors;
    weights.resize(size_t(span));
    divisors.resize(size_t(span));
    float* m = weights.data();
    float* divisor = divisors.data();
    for (int y = top + from; y < top + to; ++y) {
      const size_t row = size_t(y + box.top) * size_t(w) + size_t(inside.left);
      const size_t brow = size_t(y) * size_t(bw) + size_t(inside.left - box.left);
      const float* matteRow = matte.data() + row;
      const float* blurredWeight = planes[0].data() + brow;
      for (int x = 0; x < span; ++x) {
        m[x] = unitf(matteRow[x]);
        divisor[x] = std::max(blurredWeight[x], 1e-6f);
      }
      for (size_t c = 0; c < target.size(); ++c) {
        float* q = target[c] + row;
        const float* n = planes[c + 1].data() + brow;
        // The quotient taken everywhere (the divisor is at least 1e-6) and
        // then chosen, so the loop runs on whole vectors.
        if (mix) {
          for (int x = 0; x < span; ++x) {
            const float quotient = n[x] / divisor[x];
            const float blurred = m[x] > 0 ? quotient : 0.0f;
            const float shown = q[x] + (blurred - q[x]) * m[x];
            q[x] = q[x] + (shown - q[x]) * t;
          }
        } else {
          for (int x = 0; x < span; ++x) {
            const float quotient = n[x] / divisor[x];
            const float blurred = m[x] > 0 ? quotient : 0.0f;
            q[x] = q[x] + (blurred - q[x]) * m[x];
          }
        }
      }
    }
  });
  for (auto& plane : planes) Pixels::givePlane(std::move(plane));
}

void blendDrawn(FloatImage& image, const FloatImage& drawn, const std::vector<float>& matte,
                double amount) {
  if (drawn.width != image.width || drawn.height != image.height || matte.size() != image.pixels())
    return;
  const int w = image.width;
  const MatteBox inside = matteBox(matte, w, image.height);
  if (inside.isEmpty()) return;
  const float t = float(std::clamp(amount, 0.0, 1.0));
  const bool mix = !(amount >= 1);
  std::vector<std::pair<float*, const float*>> planes;
  for (size_t c = 0; c < 3; ++c) planes.emplace_back(image.rgb[c].data(), drawn.rgb[c].data());
  if (!image.alpha.empty() && !drawn.alpha.empty())
    planes.emplace_back(image.alpha.data(), drawn.alpha.data());
  EffectPool::forRows(inside.bottom - inside.top, inside.right - inside.left,
                      [&](int from, int to) {
                        for (int y = inside.top + from; y < inside.top + to; ++y) {
                          const size_t row = size_t(y) * size_t(w);
                          for (int x = inside.left; x < inside.right; ++x) {
                            const size_t i = row + size_t(x);
                            const float m = unitf(matte[i]);
                            for (auto& [p, d] : planes) {
                              const float q = p[i];
                              const float shown = q + (d[i] - q) * m;
                              p[i] = mix ? q + (shown - q) * t : shown;
                            }
                          }
                        }
                      });
}

}  // namespace EffectStages
