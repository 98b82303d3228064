#pragma once
// Settings records of the clip effect kinds. Nothing is clamped: any number
// is stored as read; effect input and the renderer enforce the documented
// ranges. The member initialisers are the values of a record made in code;
// a stored record that lacks a key reads that key's stored default, which
// differs for `GrainSettings::amount` (made: 20, read: 30).

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct CurvePoint {
  double x = 0;  // input level, 0...1
  double y = 0;  // output level, 0...1
  bool operator==(const CurvePoint&) const = default;
  QJsonObject toJson() const;
  static CurvePoint fromJson(const JsonReader& reader);
};

// Per-channel tone curves; a list of fewer than two points does nothing.
struct CurveSet {
  QList<CurvePoint> master, red, green, blue;
  bool operator==(const CurveSet&) const = default;
  QJsonObject toJson() const;
  static CurveSet fromJson(const JsonReader& reader);
};

// One hue band: adjustments fade out `range` degrees from `centerHue`.
struct HueShift {
  double centerHue = 0;  // degrees, 0...360
  double range = 40;     // half-width, degrees
  double hueDelta = 0;   // rotation at the centre, degrees
  double satScale = 1;
  double lumScale = 1;
  bool operator==(const HueShift&) const = default;
  // Changes nothing: no rotation and both scales exactly 1.
  bool isIdentity() const { return hueDelta == 0 && satScale == 1 && lumScale == 1; }
  QJsonObject toJson() const;
  static HueShift fromJson(const JsonReader& reader);
};

struct GrainSettings {
  double amount = 20;      // percent, 0...100 (a stored record without it reads 30)
  double size = 1;         // 1 is 35 mm grain at 1080p; higher is coarser
  double shadowBias = 60;  // 0...100: how far the grain stays out of highlights
  bool operator==(const GrainSettings&) const = default;
  QJsonObject toJson() const;
  static GrainSettings fromJson(const JsonReader& reader);
};

// Serves both glow and halation.
struct GlowSettings {
  double threshold = 75;           // percent of luma
  double radius = 24;              // pixels at 1080p
  double strength = 40;            // 0...100
  std::optional<QString> tintHex;  // "#RRGGBB"
  bool operator==(const GlowSettings&) const = default;
  QJsonObject toJson() const;
  static GlowSettings fromJson(const JsonReader& reader);
};

struct VignetteSettings {
  double amount = 40;    // 0...100
  double radius = 70;    // falloff start, percent of the half-diagonal
  double softness = 50;  // 0...100
  bool operator==(const VignetteSettings&) const = default;
  QJsonObject toJson() const;
  static VignetteSettings fromJson(const JsonReader& reader);
};

struct ChromaAbSettings {
  double strength = 6;     // channel separation, pixels at 1080p
  bool cornerOnly = true;  // fringing only towards the corners
  bool operator==(const ChromaAbSettings&) const = default;
  QJsonObject toJson() const;
  static ChromaAbSettings fromJson(const JsonReader& reader);
};
