#pragma once
// The colour of a reference: exposure and balance of the sampled frames,
// tone from the mean luma histogram, palette and hue contrast, the combined
// colour and texture reads and the distinct looks. Part of the reference
// measurement (Measurements.h); JSON and thread rules as in Shot.h. The
// embedded ColorRead and TextureRead are read by their own readers; a
// fault inside one fails the record that carries it.
//
// Units: IRE and saturation 0…100, warmth signed on the 0…255 scale,
// clipped shares in per cent of pixels, colours "#RRGGBB".

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/TextureRead.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

namespace StyleReference {

// From the mean 16-bin luma histogram of the sampled frames.
struct Tone {
  double shadows = 0;     // share in the lowest three bins, 5 dp
  double midtones = 0;    // 1 − shadows − highlights (0 if negative), 5 dp
  double highlights = 0;  // share in the highest three bins, 5 dp
  double blackPoint = 0;  // IRE where the dark end reaches 1 %, 3 dp
  double whitePoint = 100;
  double keyBalance = 0;  // −100 all black … 100 all white, 3 dp

  bool operator==(const Tone&) const = default;
  QJsonObject toJson() const;
  static std::optional<Tone> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

struct ColourContrast {
  double opposition = 0;    // dominant hues opposite on the wheel, 0…1
  double chromaticity = 0;  // how much of the picture carries colour, 0…1, 5 dp
  QStringList hues;         // up to three dominant hue names, most frequent first
  bool isDeliberate = false;

  bool operator==(const ColourContrast&) const = default;
  QJsonObject toJson() const;
  static std::optional<ColourContrast> fromJson(const JsonReader& reader,
                                                QString* failure = nullptr);
};

// One distinct look of a reference (a day and a night section, say).
struct Look {
  QString name;           // "low-key warm", "mid-key cool · teal/orange split", …
  double share = 0;       // fraction of the sampled frames that show it, 0…1
  QList<double> seconds;  // reference times at which it shows, 3 dp
  ColorRead read;
  std::optional<TextureRead> texture;

  bool operator==(const Look&) const = default;
  QJsonObject toJson() const;
  static std::optional<Look> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

struct Colour {
  double meanIRE = 0;  // 3 dp
  double meanSaturation = 0;
  double warmth = 0;    // mean (red − blue)
  double contrast = 0;  // population σ of the frames' IRE
  double clippedHighPct = 0;
  double clippedLowPct = 0;
  double consistency = 0;  // max(0, 1 − contrast / 40); 1 without frames
  Tone tone;
  QStringList palette;  // dominant colours, "#RRGGBB"
  ColourContrast colourContrast;
  std::optional<ColorRead> read;     // absent in measurements made before zone reads
  std::optional<QList<Look>> looks;  // largest share first; present but empty ≠ absent
  std::optional<TextureRead> texture;

  bool operator==(const Colour&) const = default;
  QJsonObject toJson() const;
  static std::optional<Colour> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
