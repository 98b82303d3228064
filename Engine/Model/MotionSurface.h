#pragma once
// A finishing pass over the whole rendered motion frame. A `grain` or `glow`
// that is absent or 0.001 or less applies nothing; an absent `glowRadius`
// means 24 pixels at 1080p.

#include <QJsonObject>

#include <optional>

class JsonReader;

struct MotionSurface {
  std::optional<double> grain;
  std::optional<double> glow;
  std::optional<double> glowRadius;

  bool operator==(const MotionSurface&) const = default;

  QJsonObject toJson() const;
  static MotionSurface fromJson(const JsonReader& reader);
};
