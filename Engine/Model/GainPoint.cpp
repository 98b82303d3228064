#include "Engine/Model/GainPoint.h"

#include "Platform/Json.h"
#include "Platform/JsonFields.h"

#include <algorithm>

namespace {

const JsonFields<GainPoint>& pointFields() {
  using namespace JsonFieldKinds;
  using P = GainPoint;
  static const JsonFields<P> fields{
      required<&P::t>("t"),
      required<&P::level>("level"),
      valueOr<&P::curve>("curve"),
  };
  return fields;
}

}  // namespace

QJsonObject GainPoint::toJson() const { return pointFields().toJson(*this); }

void GainPoint::writeJson(JsonTextWriter& writer) const { pointFields().write(*this, writer); }

GainPoint GainPoint::fromJson(const JsonReader& r) {
  GainPoint p;
  pointFields().read(p, r);
  return p;
}

std::optional<QList<GainPoint>> readGainEnvelope(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) return std::nullopt;
  return reader.objectListOr<GainPoint>(key, &GainPoint::fromJson);
}

namespace {

bool byTime(const GainPoint& a, const GainPoint& b) { return a.t < b.t; }

double levelInOrder(const QList<GainPoint>& points, double t) {
  // Last point at or before t; a NaN time compares false everywhere and so
  // takes the first level.
  qsizetype i = -1;
  for (qsizetype k = 0; k < points.size() && points[k].t <= t; ++k) i = k;
  if (i < 0) return points.front().level;
  if (i == points.size() - 1) return points.back().level;
  const GainPoint& a = points[i];
  const GainPoint& b = points[i + 1];
  const double span = b.t - a.t;
  if (span <= 0.0001) return b.level;
  if (a.curve == QLatin1String("hold")) return a.level;
  double u = (t - a.t) / span;
  if (a.curve == QLatin1String("sCurve")) u = u * u * (3 - 2 * u);
  return a.level + (b.level - a.level) * u;
}

}  // namespace

double gainEnvelopeLevel(const QList<GainPoint>& points, double t) {
  if (points.isEmpty()) return 1;
  if (std::is_sorted(points.cbegin(), points.cend(), byTime)) return levelInOrder(points, t);
  QList<GainPoint> sorted = points;
  std::stable_sort(sorted.begin(), sorted.end(), byTime);
  return levelInOrder(sorted, t);
}
