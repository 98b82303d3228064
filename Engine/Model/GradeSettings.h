#pragma once
// A primary grade: eight adjustments, an optional LUT, colour wheels, skin
// protection and an optional camera log input. The default-constructed value
// is the neutral grade. The record holds any values; tools clamp their input.

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

class JsonReader;
class JsonTextWriter;

// Log curve the footage was recorded in; absent = already Rec. 709.
enum class CameraLog { vlog, slog3, clog3, logC3, logC4, nlog, dlog };

QString cameraLogRawValue(CameraLog log);
// Exact, case-sensitive match of the seven raw strings; anything else nullopt.
std::optional<CameraLog> cameraLogFromRawValue(const QString& raw);

// Three (R, G, B) offsets; [0, 0, 0] is no change.
struct ColorWheels {
  using Wheel = std::array<double, 3>;

  Wheel shadows{0, 0, 0};
  Wheel midtones{0, 0, 0};
  Wheel highlights{0, 0, 0};

  // Wheel offset that pushes toward colour (r, g, b) (each 0...1): the
  // component farthest from the colour's luma gets magnitude `amount`, the
  // others keep their proportion; components clamped to -100...100; a grey
  // colour gives [0, 0, 0].
  static Wheel offset(double r, double g, double b, double amount);

  bool operator==(const ColorWheels&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // Never fails: a wheel that is missing, null, not an array of exactly three
  // numbers reads as [0, 0, 0].
  static ColorWheels fromJson(const JsonReader& reader);
};

struct GradeSettings {
  double exposure = 0;  // stops
  double contrast = 0;
  double saturation = 0;
  double temperature = 0;
  double tint = 0;
  double lift = 0;
  double gamma = 0;
  double gain = 0;
  std::optional<QString> lutName;
  double lutMix = 100;  // percent of the LUT's result mixed in
  ColorWheels wheels;
  double skinProtect = 0;
  std::optional<CameraLog> input;

  // Exactly zero adjustments (NaN is not zero), no effective LUT (no name, or
  // mix exactly 0), all wheel components zero and no input; skinProtect is
  // ignored.
  bool isNeutral() const;

  bool operator==(const GradeSettings&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  static GradeSettings fromJson(const JsonReader& reader);
};
