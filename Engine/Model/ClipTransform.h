#pragma once
// Placement of a video clip's picture: scale, offset, rotation and mirroring,
// optionally animated by one eased ramp or by keyframes. Offsets are fractions
// of the frame (x of its width, y of its height, positive right and down);
// scale 1 is the picture fitted into the frame. Times are clip seconds:
// (timeline time - timelineStart) * the clip's playRate().

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct ClipTransform {
  // One eased move from the transform's (scale, x, y) to (toScale, toX, toY).
  struct Ramp {
    double toScale = 1;
    double toX = 0;
    double toY = 0;
    double startSec = 0;
    double endSec = 1;
    // "linear", "easeIn", "easeOut" or "easeInOut"; any other name eases in
    // and out. Stored unchanged.
    QString easing = QStringLiteral("easeInOut");

    bool operator==(const Ramp&) const = default;
    QJsonObject toJson() const;
    static Ramp fromJson(const JsonReader& reader);
  };

  struct Keyframe {
    double t = 0;  // clip seconds
    double scale = 1;
    double x = 0;
    double y = 0;

    bool operator==(const Keyframe&) const = default;
    QJsonObject toJson() const;
    static Keyframe fromJson(const JsonReader& reader);
  };

  struct Resolved {
    double scale;
    double x;
    double y;
    bool operator==(const Resolved&) const = default;
  };

  double scale = 1;
  double x = 0;
  double y = 0;
  double rotateDeg = 0;  // clockwise on screen; never animated
  bool flipH = false;
  bool flipV = false;
  std::optional<Ramp> ramp;
  // When present and not empty, replaces scale, x, y and ramp. Used in stored
  // order; nothing sorts them. Reading never yields an empty list.
  std::optional<QList<Keyframe>> keyframes;

  // No ramp, no keyframes (even an empty list), scale/x/y/rotation within
  // 0.0001 of the identity and no flip.
  bool isIdentity() const;

  // (scale, x, y) at clip time `s`: one pass over the keyframes, no sorting
  // and no allocation. Every input, NaN included, gives a result.
  Resolved resolved(double s) const;

  bool operator==(const ClipTransform&) const = default;
  QJsonObject toJson() const;
  // Fails on a wrongly typed plain field or an unreadable ramp; an unreadable
  // or empty keyframe list is dropped silently.
  static ClipTransform fromJson(const JsonReader& reader);
};
