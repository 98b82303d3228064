#pragma once
// A colour read: a scope-like measurement of one picture (or a region or a
// matted subject of it) in a colourist's terms, with one plain-language
// sentence. Every number is rounded when it is produced (0.1, histogram
// shares 0.001), so a read can be shown or handed to the model as it is.
//
// The picture is read as 8-bit sRGB code values (QImage Format_RGBA8888,
// alpha premultiplied: transparent areas read as black), never linearised.
// Comparison, merging and grade moves live in Engine/Color/ColorCompare.h.
//
// Thread contract: a value; measure() and the rest are pure and run on any
// thread.

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

class JsonReader;
struct CurvePoint;
struct GradeSettings;
struct HueShift;

struct ColorRead {
  struct Zone {
    double hue = 0;       // degrees of the cast, 0 when it has no chroma
    double strength = 0;  // chroma, percent of full scale
    QString name = QStringLiteral("neutral");
    QList<double> chroma{0, 0, 0};  // mean R, G, B offsets from luma, code values
    bool operator==(const Zone&) const = default;
    QJsonObject toJson() const;
    static Zone fromJson(const JsonReader& reader);
  };
  struct Skin {
    double coverage = 0;    // percent of measured pixels
    double hue = 0;         // circular mean, degrees
    double saturation = 0;  // percent
    double ire = 0;         // mean luma, 0–100
    double offset = 0;      // hue − 25 (the skin line)
    QString read;
    bool operator==(const Skin&) const = default;
    QJsonObject toJson() const;
    static Skin fromJson(const JsonReader& reader);
  };
  struct Family {
    double hue = 0;
    double saturation = 0;
    double coverage = 0;
    bool operator==(const Family&) const = default;
    QJsonObject toJson() const;
    static Family fromJson(const JsonReader& reader);
  };
  // Defined in Engine/Color/ColorCompare.h.
  struct Moves;
  struct Seam;

  double ire = 0;
  double median = 0;
  double blackPoint = 0;
  double whitePoint = 0;
  double range = 0;
  double saturation = 0;
  double warmth = 0;
  double greenMagenta = 0;
  double clippedHighPct = 0;  // largest channel at 253 or more: white or a full colour
  double clippedLowPct = 0;
  // Of those, the ones that are white (saturation below kWhiteSaturation);
  // absent in reads stored before it was measured, which count every
  // clipped pixel as white. JSON "clippedWhitePct", written when present.
  std::optional<double> clippedWhitePct;
  Zone shadows;
  Zone midtones;
  Zone highlights;
  QStringList hues;
  QList<double> hueHistogram;  // 12 shares, bin k covers 30k…30k + 30°
  QList<double> percentiles;   // luma at 2, 10, 25, 50, 75, 90, 98 %
  std::optional<Skin> skin;
  std::optional<Family> greens;
  std::optional<Family> blues;
  QString read;

  // Luma is rounded once to the nearest code value (clamped to 0…255) for
  // the percentiles, so pure white sits at 100. A dominant hue bin is named
  // by the saturation-weighted mean hue of its pixels (a red frame at 5° is
  // "red", though its bin spans 0–30°); names are not repeated.
  //
  // Measures `image` (any format; drawn into RGBA8888 premultiplied, at
  // most 320 wide, never enlarged except to 8 pixels). `region` is in unit
  // coordinates (y from the top; empty: the whole image); `matte`, stretched
  // over the same grid, selects the pixels whose red is 128 or more. Never
  // fails: nothing measurable gives empty().
  static ColorRead measure(const QImage& image, std::optional<QRectF> region = std::nullopt,
                           const QImage* matte = nullptr);
  // The sampling size measure() uses for a W × H image.
  static QSize samplingSize(QSize imageSize);
  // The read that stands for "nothing measured": "Could not read the frame.".
  static ColorRead empty();
  // A clipped pixel this little saturated is white.
  static constexpr double kWhiteSaturation = 0.1;

  // The plain-language read of the record's own (rounded) fields. Clipped
  // white is said of white pixels only: colours at full level (bars, a
  // saturated sign) read "N% clipped in a channel" when no white clips. A
  // frame clipped white almost all over (99 % or more) has no blacks to
  // speak of: its sentence leaves the blacks part out.
  QString words() const;
  // The name of the 30° band, centred on multiples of 30, holding `degrees`
  // ("red" for 345 up to 15). Callers pass 0…360; other angles wrap and NaN
  // reads "red".
  static QString hueName(double degrees);
  // The zone of a mean cast (r, g, b offsets from luma, code values):
  // strength, HSV hue, "neutral" below strength 1.5, all rounded to 0.1.
  static Zone zoneOf(double r, double g, double b);

  // Comparison and grade moves (Engine/Color/ColorCompare.cpp). `this` is
  // the clip being corrected, `ref` the target.
  static ColorRead combine(const QList<ColorRead>& reads);
  Seam seam(const ColorRead& ref) const;
  Moves moves(const ColorRead& ref, double damping, bool matchCast) const;
  std::optional<QList<CurvePoint>> toneCurve(const ColorRead& ref, double damping) const;
  QList<HueShift> hueShifts(const ColorRead& ref, double damping) const;
  struct Lab {
    double L = 0, a = 0, b = 0;
  };
  // CIELAB (D65) of sRGB-encoded values 0…1 (above 1 not clamped).
  static Lab srgbToLab(double r, double g, double b);

  bool operator==(const ColorRead&) const = default;
  // Optional records are written only when present.
  QJsonObject toJson() const;
  // Every key but "skin", "greens" and "blues" required; throws
  // JsonDecodeError naming the key.
  static ColorRead fromJson(const JsonReader& reader);
};

namespace ColorMath {
// Rounding half away from zero to 1 / `scale` (10: 0.1, 1000: 0.001).
inline double rounded(double value, double scale) { return std::round(value * scale) / scale; }
}  // namespace ColorMath
