#pragma once
// A designer knob of a motion document: a named value the inspector shows,
// written into the fields its targets name.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct MotionControl {
  // Where a control writes. `path` (an index path through group children)
  // wins over `layerIndex` (a top-level layer); with neither, `field` names a
  // field of the spec itself.
  struct Target {
    std::optional<int> layerIndex;
    std::optional<QList<int>> path;
    QString field;
    bool operator==(const Target&) const = default;
    QJsonObject toJson() const;
    static Target fromJson(const JsonReader& reader);  // requires "field"
  };

  QString id;  // a fresh UUID text when the JSON has none
  QString label;
  QString type = QStringLiteral("number");  // "number", "color" or "select"; not checked
  double min = 0;
  double max = 1;
  std::optional<double> step;
  std::optional<QList<QString>> options;
  std::optional<double> numberValue;
  std::optional<QString> stringValue;
  QList<Target> targets;
  // The value the knob held when the document was read. Written, never read:
  // the reader sets it to the `numberValue` it reads.
  std::optional<double> neutralNumber;

  bool operator==(const MotionControl&) const = default;

  QJsonObject toJson() const;
  static MotionControl fromJson(const JsonReader& reader);  // requires "label"
};
