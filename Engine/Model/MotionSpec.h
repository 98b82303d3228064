#pragma once
// A motion-graphics document: its length, background, the layer tree in draw
// order, the designer knobs, an optional camera and an optional finishing
// surface. A plain value: copies share unchanged lists (implicit sharing).

#include "Engine/Model/MotionCamera.h"
#include "Engine/Model/MotionControl.h"
#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/MotionSurface.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;
class JsonTextWriter;

struct MotionSpec {
  // The designed length in seconds. Stored as read, even 0 or negative: the
  // 0.2 s floor applies only through MotionClip::duration().
  double durationSeconds = 4.0;
  QString background = QStringLiteral("transparent");  // or "#RRGGBB"
  QList<MotionLayer> layers;                           // draw order: later layers on top
  QList<MotionControl> controls;
  std::optional<MotionCamera> camera;
  std::optional<MotionSurface> surface;
  bool persistent = false;  // stays on screen for the whole clip (no exits)

  bool operator==(const MotionSpec&) const = default;

  // The document fields a control may target (targets with neither a layer
  // index nor a path): "durationSeconds", "background". Built once.
  static const QStringList& controlSpecFields();

  // Moves the document's timing `seconds` earlier (later when negative), for
  // a clip whose start moved later by that much: every ramp window of every
  // layer at every depth and of the camera, and, on layers with a `unit`,
  // `unitStartSec` and every `unitTimes` entry. Nothing else moves,
  // `durationSeconds` included.
  void shiftClock(double seconds);

  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  static MotionSpec fromJson(const JsonReader& reader);
};
