#pragma once
// A named point on the timeline.

#include <QJsonObject>
#include <QString>
#include <QUuid>

class JsonReader;
class JsonTextWriter;

struct Marker {
  QUuid id = QUuid::createUuid();
  double time = 0;  // timeline seconds
  QString name;

  bool operator==(const Marker&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // All three keys required.
  static Marker fromJson(const JsonReader& reader);
};
