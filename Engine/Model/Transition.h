#pragma once
// A transition at a cut of a video track: only its place and its length.

#include <QJsonObject>
#include <QUuid>

class JsonReader;

struct Transition {
  QUuid id = QUuid::createUuid();
  qint64 track = 0;     // video track
  double time = 0;      // timeline time of the cut
  double duration = 0;  // seconds

  bool operator==(const Transition&) const = default;
  QJsonObject toJson() const;
  // All four keys required.
  static Transition fromJson(const JsonReader& reader);
};
