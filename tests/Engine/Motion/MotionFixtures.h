#pragma once
// Small builders of motion documents for the lint, meter and signature
// tests: a ramp, a layer of a kind, and a spec holding layers.

#include "Engine/Model/MotionSpec.h"

#include <initializer_list>

namespace MotionFixture {

using Easing = MotionAnimation::Easing;
using Kind = MotionLayer::Kind;
using Property = MotionAnimation::Property;

inline MotionAnimation ramp(Property property, double from, double to, double start, double end,
                            Easing easing = Easing::expoOut) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.startSec = start;
  a.endSec = end;
  a.easing = easing;
  return a;
}

inline MotionAnimation looping(MotionAnimation a) {
  a.loop = true;
  return a;
}

inline MotionLayer layer(Kind kind, std::initializer_list<MotionAnimation> ramps = {}) {
  MotionLayer l;
  l.kind = kind;
  l.animations = QList<MotionAnimation>(ramps);
  return l;
}

inline MotionLayer text(const QString& words, double sizeRel = 0.05,
                        std::initializer_list<MotionAnimation> ramps = {}) {
  MotionLayer l = layer(Kind::text, ramps);
  l.text = words;
  l.sizeRel = sizeRel;
  return l;
}

inline MotionSpec spec(double duration, std::initializer_list<MotionLayer> layers) {
  MotionSpec s;
  s.durationSeconds = duration;
  s.layers = QList<MotionLayer>(layers);
  return s;
}

}  // namespace MotionFixture
