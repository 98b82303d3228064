#pragma once
// One drawable element of a motion document. Groups own their children by
// value, so the layers form a tree; layers refer to each other only by index
// (`maskWith`, control targets).
//
// Units: x/y and offsets are frame fractions (y grows downwards, 0.5/0.5 is
// the centre); `...Rel` fields are relative measures; `...Sec` fields are
// seconds on the clock of the holder (the clip for a top-level layer, the
// group's child clock for children); `...Deg` degrees; `...Hex` colours
// "#RRGGBB", kept exactly as given.
//
// A default-constructed layer carries every declared default (a `text`
// layer), exactly what code-built layers start from. The JSON reader applies
// one extra rule: a `web` layer without "sizeRel" gets 1.0.

#include "Engine/Model/MotionAnimation.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class JsonReader;
class JsonTextWriter;

struct MotionLayer {
  enum class Kind { image, text, rect, circle, path, video, web, group };

  // The pose a text unit leaves from on its way to rest; absent aspects stay
  // at rest. `y`/`x` in type sizes, `rotation` in degrees.
  struct UnitPose {
    std::optional<double> y, x, scale, rotation, blur, opacity;
    bool operator==(const UnitPose&) const = default;
    QJsonObject toJson() const;
    static UnitPose fromJson(const JsonReader& reader);
  };

  // A spoken word and its times, seconds on the layer's clock.
  struct KaraokeWord {
    QString text;
    double start = 0;
    double end = 0;
    bool operator==(const KaraokeWord&) const = default;
    QJsonObject toJson() const;
    static KaraokeWord fromJson(const JsonReader& reader);  // all keys required
  };

  // Content
  Kind kind = Kind::text;
  std::optional<QString> assetId;  // image/video: media-library asset id
  std::optional<QString> text;
  double sourceStartSec = 0;  // video: where playback starts in the asset
  double sourceSpeed = 1;
  std::optional<double> sourceLoopSec;
  std::optional<QString> name;  // a top-level group with childDurationSec is a scene
  std::optional<QString> html;  // web: complete HTML document
  std::optional<double> webFps;
  std::optional<double> webDurationSec;
  QString colorHex = QStringLiteral("#F1ECE5");
  std::optional<QString> chromaKeyHex;
  QString blend = QStringLiteral("normal");
  // Path vertices as [x, y] number arrays, kept as read.
  std::optional<QList<QList<double>>> points;
  double strokeWidthRel = 0.006;  // fraction of the canvas width
  bool closed = false;
  bool smooth = true;
  bool roundCap = true;
  // Repeats
  int repeatCount = 1;
  double repeatOffsetX = 0;
  double repeatOffsetY = 0;
  double repeatRotationDeg = 0;
  double repeatScale = 1;
  double repeatOpacity = 1;
  double repeatDelaySec = 0;
  double repeatScatter = 0;
  int motionBlurSamples = 0;
  // Groups
  std::optional<QList<MotionLayer>> children;
  double childTimeOffsetSec = 0;
  std::optional<double> childDurationSec;
  std::optional<QList<QString>> repeatValues;
  std::optional<QList<QString>> repeatColors;
  std::optional<QList<double>> repeatNumbers;
  std::optional<QString> repeatField;
  // Masks
  std::optional<int> maskWith;  // index into this layer's own sibling array
  bool maskInvert = false;
  bool isMaskSource = false;
  // Transform
  double x = 0.5;
  double y = 0.5;
  double sizeRel = 0.4;
  double scale = 1;
  double scaleX = 1;
  double scaleY = 1;
  double rotationDeg = 0;
  double rotationYDeg = 0;
  double rotationXDeg = 0;
  double perspective = 1.6;
  double opacity = 1;
  std::optional<QMap<QString, double>> fontAxes;  // variable-font axis tag -> value
  double maxWidthRel = 0.9;
  QString anchor = QStringLiteral("center");
  std::optional<double> widthRel;
  std::optional<double> heightRel;
  std::optional<double> cornerRadiusRel;
  std::optional<double> depth;  // absent is not 0: it does not follow the camera at all
  // Text units and deliveries
  std::optional<QString> unit;  // "letter", "word" or "line"
  std::optional<double> unitStaggerSec;
  std::optional<double> unitDurSec;
  double unitStartSec = 0;
  std::optional<UnitPose> unitFrom;
  std::optional<MotionAnimation::Easing> unitEasing;
  std::optional<QList<double>> unitTimes;
  std::optional<QString> delivery;
  double deliveryStartSec = 0;
  std::optional<double> deliveryHoldSec;
  double letterStaggerSec = 0;
  double letterDurSec = 0.25;
  double letterRise = 0.35;
  double letterStartSec = 0;
  // Counters
  std::optional<double> countFrom;
  std::optional<double> countTo;
  double countStartSec = 0;
  double countEndSec = 1;
  QString countPrefix;
  QString countSuffix;
  bool countGrouping = true;
  MotionAnimation::Easing countEasing = MotionAnimation::Easing::easeInOut;
  // Text styling
  std::optional<QString> fontName;
  QString fontWeight = QStringLiteral("semibold");
  bool italic = false;
  double tracking = 0;
  std::optional<QString> shadowColorHex;
  double shadowOpacity = 0.6;
  double shadowRadius = 12;
  double shadowX = 0;
  double shadowY = 6;
  std::optional<QString> strokeColorHex;
  double strokeWidth = 3;
  std::optional<QString> backgroundHex;
  double backgroundOpacity = 1;
  double backgroundPaddingRel = 0.35;
  double backgroundCornerRadiusRel = 0.22;
  QString alignment = QStringLiteral("center");
  double lineSpacingRel = 1;
  std::optional<QString> gradientColorHex;
  double gradientAngleDeg = 0;
  std::optional<QString> glowColorHex;
  double glowRadius = 24;
  double glowOpacity = 0.6;
  double blur = 0;
  bool uppercase = false;
  // Karaoke
  bool karaoke = false;
  std::optional<QString> karaokeColorHex;
  std::optional<QList<KaraokeWord>> words;
  // Ramps
  QList<MotionAnimation> animations;

  // Field by field over every stored field. Defined out of line: a defaulted
  // comparison in the class would make QList<MotionLayer>'s own comparison
  // depend on itself and, in some translation units, come out deleted.
  bool operator==(const MotionLayer& other) const;

  // The whole vocabulary of layer fields a control may target, each the JSON
  // name of the field it writes, in their fixed order: 48 set by a number,
  // 16 set by a string (a colour, a choice or text). Built once, thread-safe.
  static const QStringList& controlNumberFields();
  static const QStringList& controlStringFields();

  // Runs `edit` on this layer, then on every descendant, depth first,
  // parents before children.
  void mutateAll(const std::function<void(MotionLayer&)>& edit);

  // Every field with a value: non-optional fields always, optional ones only
  // when present; never the shorthand keys.
  QJsonObject toJson() const;
  // The text of toJson(), written straight into `writer` (no object built).
  void writeJson(JsonTextWriter& writer) const;
  // Requires "kind". Children of a layer whose key path already holds more
  // than two "children" steps are dropped without error.
  static MotionLayer fromJson(const JsonReader& reader);
};

QString motionLayerKindName(MotionLayer::Kind kind);
std::optional<MotionLayer::Kind> motionLayerKindFromName(const QString& name);
// Reads `key` as a kind name: missing or null gives nullopt; any other text or
// type throws JsonDecodeError.
std::optional<MotionLayer::Kind> readMotionLayerKind(const JsonReader& reader, const QString& key);
