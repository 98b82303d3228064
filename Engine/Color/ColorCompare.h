#pragma once
// Comparing colour reads and turning their difference into grade changes:
// merging the reads of one look, the seam between two shots, damped and
// capped primary-grade moves toward a target, a residual tone curve and
// hue-band shifts. All pure functions of their inputs (ColorRead's members
// declared in Engine/MeasureRecords/ColorRead.h, bodies in ColorCompare.cpp).
//
// Iterating moves: measure, apply(), measure again until isSettled(). With
// matchCast the wheels are rarely exactly zero, so such moves are rarely
// settled: callers cap the number of passes (docs/COLOR-MOVES.md).

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/Model/EffectSettings.h"
#include "Engine/Model/GradeSettings.h"

struct ColorRead::Moves {
  double exposure = 0;  // stops
  double temperature = 0;
  double tint = 0;
  double lift = 0;
  double gain = 0;
  double contrast = 0;
  double saturation = 0;
  ColorWheels wheels;
  // The largest magnitude the grade's temperature may reach when applied
  // (55 with skin in the clip, else 100); the tint's is 0.6 times it.
  double balanceCap = 100;

  // Small enough to stop: |exposure| < 0.03, |temperature| < 2, |lift|,
  // |gain| < 1.5, |saturation| < 2 and every wheel value exactly 0. Tint
  // and contrast take no part.
  bool isSettled() const;
  // Adds each move to `grade` and clamps the sums (exposure ±4; contrast,
  // saturation, lift, gain and wheels ±100; temperature ±balanceCap, tint
  // ±0.6 balanceCap). Gamma, the LUT, skin protection and input are left.
  void apply(GradeSettings& grade) const;
  bool operator==(const Moves&) const = default;
};

struct ColorRead::Seam {
  double deltaE = 0;      // colour distance, 0.1
  double toneGap = 0;     // mean luma-percentile difference, 0–100 scale
  double hueOverlap = 0;  // shared share of the hue histograms, 0–1
  QString verdict;
  bool operator==(const Seam&) const = default;
};
