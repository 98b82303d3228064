#include "Engine/MeasureRecords/FontCandidate.h"

#include <QJsonValue>

#include <cmath>

namespace FontMatch {

QJsonObject Candidate::toJson() const {
  return {{QStringLiteral("family"), family},         {QStringLiteral("weight"), weight},
          {QStringLiteral("weightName"), weightName}, {QStringLiteral("tracking"), tracking},
          {QStringLiteral("score"), score},           {QStringLiteral("category"), category}};
}

std::optional<Candidate> Candidate::fromJson(const QJsonObject& o) {
  const QJsonValue family = o.value(QLatin1String("family"));
  const QJsonValue weight = o.value(QLatin1String("weight"));
  const QJsonValue weightName = o.value(QLatin1String("weightName"));
  const QJsonValue tracking = o.value(QLatin1String("tracking"));
  const QJsonValue score = o.value(QLatin1String("score"));
  const QJsonValue category = o.value(QLatin1String("category"));
  if (!family.isString() || !weight.isDouble() || !weightName.isString() || !tracking.isDouble() ||
      !score.isDouble() || !category.isString())
    return std::nullopt;
  const double w = weight.toDouble();
  if (w != std::floor(w) || std::fabs(w) > 1e9) return std::nullopt;
  return Candidate{family.toString(),   int(w),           weightName.toString(),
                   tracking.toDouble(), score.toDouble(), category.toString()};
}

}  // namespace FontMatch
