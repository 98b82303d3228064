#pragma once
// A texture read of one still frame: film grain (overall, per tonal zone,
// coarseness), bloom or halation around clipped highlights and its warmth,
// corner vignetting, and letterbox or pillarbox bars with the aspect of the
// picture inside them; a one-line read; merging the reads of one look; and
// the clip effects that recreate it. Stored inside saved looks: the JSON
// keys are the field names.
//
// Thread contract: a value; every operation is pure and runs on any thread.

#include "Engine/Model/ClipEffect.h"
#include "Engine/Model/EffectSettings.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct TextureRead {
  double grain = 0;  // σ of fine detail in flat areas, code values at 1080 rows; −1: unreadable
  double grainShadows = 0;
  double grainMidtones = 0;
  double grainHighlights = 0;
  double grainSize = 1;            // 1 single-pixel … 3 coarse
  double bloom = 0;                // IRE of the near ring above the far ring
  double bloomWarmth = 0;          // red − blue of the near ring above the far ring
  double vignette = 0;             // stops, corners against the mid ring
  double vignetteConsistency = 0;  // share of frames with vignette < −0.25
  double letterbox = 0;            // thinner of top and bottom bars, fraction of height
  double pillarbox = 0;            // thinner of left and right bars, fraction of width
  double pictureAspect = 0;        // width ÷ height inside the bars
  QString read;

  // Nothing for an image under 64 × 64 or a picture inside the bars under
  // 33 pixels either way.
  static std::optional<TextureRead> measure(const QImage& image);
  // Nothing for an empty list.
  static std::optional<TextureRead> combine(const QList<TextureRead>& reads);
  QString words() const;
  // Nothing when the grain is below 0.9 (or unreadable).
  std::optional<GrainSettings> grainSettings() const;
  // Grain, glow or halation, vignette; possibly empty.
  QList<ClipEffect> effects() const;

  bool operator==(const TextureRead&) const = default;
  QJsonObject toJson() const;
  // Every key required; throws JsonDecodeError naming the key.
  static TextureRead fromJson(const JsonReader& reader);
};
