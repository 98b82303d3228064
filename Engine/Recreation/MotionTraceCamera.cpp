// The camera of a shot: one stable mark (the largest compact anchor of the
// first frame that has any) followed through the frames; its position and
// size in each frame are the camera, and the last frame's view is the stage
// every element is measured in.

#include "Engine/Recreation/MotionTraceSteps.h"

#include <algorithm>
#include <cmath>

namespace ReferenceMotionTrace {

namespace {

double r3(double v) { return QorPixels::roundTo(v, 3); }

double sizeOf(const QorPixels::Blob& b) { return double(std::min(b.boxW(), b.boxH())); }

}  // namespace

CameraEstimate estimateCamera(const std::vector<TraceFrame>& frames, double W, double H,
                              double fps) {
  CameraEstimate out;
  const qsizetype n = qsizetype(frames.size());
  bool searching = true, tracking = true;
  double x = 0, y = 0, size = 0, lost = 0;
  int misses = 0;
  qsizetype firstFound = -1;
  const int missLimit = int(std::floor(0.25 * fps));
  for (qsizetype i = 0; i < n; ++i) {
    const std::vector<QorPixels::Blob>& anchors = frames[size_t(i)].anchors;
    if (searching) {
      if (anchors.empty()) {
        out.cams.append({W / 2, H / 2, 1});
        continue;
      }
      const QorPixels::Blob* best = &anchors.front();
      for (const QorPixels::Blob& a : anchors)
        if (sizeOf(a) > sizeOf(*best)) best = &a;
      x = best->cx;
      y = best->cy;
      size = sizeOf(*best);
      searching = false;
      firstFound = i;
      out.cams.append({x, y, size});
      continue;
    }
    const QorPixels::Blob* nearest = nullptr;
    double nearestDistance = 0;
    for (const QorPixels::Blob& a : anchors) {
      const double s = sizeOf(a);
      if (!(s > 0.45 * size && s < 2.2 * size)) continue;
      const double d = std::hypot(a.cx - x, a.cy - y);
      if (!nearest || d < nearestDistance) {
        nearest = &a;
        nearestDistance = d;
      }
    }
    if (nearest && nearestDistance <= std::max(0.06 * W, 2.5 * size)) {
      x = nearest->cx;
      y = nearest->cy;
      size = sizeOf(*nearest);
      misses = 0;
    } else {
      ++misses;
      const bool nearEdge = x < 0.04 * W || y < 0.04 * H || x > 0.96 * W || y > 0.96 * H;
      if (tracking && (misses >= missLimit || nearEdge)) {
        tracking = false;
        lost = frames[size_t(i)].t;
      }
    }
    out.cams.append({x, y, size});
  }
  for (qsizetype i = 0; i < firstFound; ++i) out.cams[i] = out.cams[firstFound];
  for (qsizetype j = 1; j + 1 < n; ++j) {
    double s[3] = {out.cams[j - 1].size, out.cams[j].size, out.cams[j + 1].size};
    std::sort(s, s + 3);
    out.cams[j].size = s[1];
  }
  if (n == 0) return out;

  const Cam& last = out.cams.last();
  QList<CameraKey> raw;
  for (qsizetype i = 0; i < n; ++i) {
    const Cam& c = out.cams[i];
    raw.append({r3(frames[size_t(i)].t), r3(c.size / std::max(last.size, 1.0)),
                r3((c.ax - last.ax) / W), r3((c.ay - last.ay) / H)});
  }
  const CameraKey k0 = raw.first();
  QList<CameraKey> rebased;
  for (const CameraKey& k : raw)
    rebased.append(
        {k.t, r3(k.scale / std::max(k0.scale, 0.01)), r3(k.dx - k0.dx), r3(k.dy - k0.dy)});
  out.keys = simplifyCamera(rebased);
  out.anchor = {r3(last.ax / W), r3(last.ay / H)};
  if (!tracking) out.lostAt = r3(lost);
  return out;
}

QList<CameraKey> simplifyCamera(const QList<CameraKey>& keys) {
  if (keys.size() < 3) return keys;
  QList<CameraKey> kept{keys.first()};
  for (qsizetype i = 1; i < keys.size(); ++i) {
    const CameraKey& k = keys[i];
    const CameraKey& r = kept.last();
    if (std::abs(k.scale - r.scale) > 0.02 || std::abs(k.dx - r.dx) > 0.005 ||
        std::abs(k.dy - r.dy) > 0.005 || k.t - r.t > 0.5)
      kept.append(k);
  }
  return kept;
}

QorPixels::Blob toStage(const QorPixels::Blob& blob, const Cam& cam, const Cam& last) {
  const double s = last.size / std::max(cam.size, 1.0);
  const double X = (blob.minX - cam.ax) * s + last.ax;
  const double Y = (blob.minY - cam.ay) * s + last.ay;
  QorPixels::Blob out;
  out.minX = int(std::trunc(X));
  out.minY = int(std::trunc(Y));
  out.maxX = int(std::trunc(X + blob.boxW() * s)) - 1;
  out.maxY = int(std::trunc(Y + blob.boxH() * s)) - 1;
  out.area = blob.area * s * s;
  out.cx = (blob.cx - cam.ax) * s + last.ax;
  out.cy = (blob.cy - cam.ay) * s + last.ay;
  return out;
}

}  // namespace ReferenceMotionTrace
