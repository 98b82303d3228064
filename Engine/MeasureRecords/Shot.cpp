#include "Engine/MeasureRecords/Shot.h"

#include "Engine/MeasureRecords/StrictJson.h"

#include <array>

namespace StyleReference {

namespace {

constexpr std::array<const char*, 3> kTransitions = {"cut", "dissolve", "fade"};

}  // namespace

QString rawValue(Transition transition) {
  return QString::fromLatin1(kTransitions.at(size_t(transition)));
}

std::optional<Transition> transitionFromRaw(const QString& text) {
  for (size_t i = 0; i < kTransitions.size(); ++i)
    if (text == QLatin1StringView(kTransitions[i])) return Transition(i);
  return std::nullopt;
}

size_t qHash(Transition transition, size_t seed) { return ::qHash(rawValue(transition), seed); }

QJsonObject Shot::toJson() const {
  QJsonObject o{{QStringLiteral("startSeconds"), startSeconds},
                {QStringLiteral("durationSeconds"), durationSeconds},
                {QStringLiteral("ire"), ire},
                {QStringLiteral("saturation"), saturation},
                {QStringLiteral("transition"), rawValue(transition)}};
  Strict::putIfSet(o, "transitionSeconds", transitionSeconds);
  Strict::putIfSet(o, "frameExact", frameExact);
  return o;
}

std::optional<Shot> Shot::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::shot(reader); }, failure);
}

QJsonObject Pacing::toJson() const {
  QJsonObject o{{QStringLiteral("cutsPerMinute"), cutsPerMinute},
                {QStringLiteral("medianShotSeconds"), medianShotSeconds},
                {QStringLiteral("p90ShotSeconds"), p90ShotSeconds},
                {QStringLiteral("shortestShotSeconds"), shortestShotSeconds},
                {QStringLiteral("longestShotSeconds"), longestShotSeconds},
                {QStringLiteral("shotCount"), shotCount},
                {QStringLiteral("isMetronomic"), isMetronomic},
                {QStringLiteral("hardCutRatio"), hardCutRatio},
                {QStringLiteral("dissolveCount"), dissolveCount},
                {QStringLiteral("fadeCount"), fadeCount}};
  Strict::putIfSet(o, "meanDissolveSeconds", meanDissolveSeconds);
  return o;
}

std::optional<Pacing> Pacing::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::pacing(reader); }, failure);
}

namespace Strict {

Shot shot(const JsonReader& r) {
  Shot s;
  s.startSeconds = r.requireDouble(QStringLiteral("startSeconds"));
  s.durationSeconds = r.requireDouble(QStringLiteral("durationSeconds"));
  s.ire = r.requireDouble(QStringLiteral("ire"));
  s.saturation = r.requireDouble(QStringLiteral("saturation"));
  s.transition = enumeration(r, QStringLiteral("transition"), &transitionFromRaw);
  s.transitionSeconds = r.optionalDouble(QStringLiteral("transitionSeconds"));
  s.frameExact = r.optionalBool(QStringLiteral("frameExact"));
  return s;
}

Pacing pacing(const JsonReader& r) {
  Pacing p;
  p.cutsPerMinute = r.requireDouble(QStringLiteral("cutsPerMinute"));
  p.medianShotSeconds = r.requireDouble(QStringLiteral("medianShotSeconds"));
  p.p90ShotSeconds = r.requireDouble(QStringLiteral("p90ShotSeconds"));
  p.shortestShotSeconds = r.requireDouble(QStringLiteral("shortestShotSeconds"));
  p.longestShotSeconds = r.requireDouble(QStringLiteral("longestShotSeconds"));
  p.shotCount = r.requireInt(QStringLiteral("shotCount"));
  p.isMetronomic = r.requireBool(QStringLiteral("isMetronomic"));
  p.hardCutRatio = r.requireDouble(QStringLiteral("hardCutRatio"));
  p.dissolveCount = r.requireInt(QStringLiteral("dissolveCount"));
  p.fadeCount = r.requireInt(QStringLiteral("fadeCount"));
  p.meanDissolveSeconds = r.optionalDouble(QStringLiteral("meanDissolveSeconds"));
  return p;
}

}  // namespace Strict

}  // namespace StyleReference
