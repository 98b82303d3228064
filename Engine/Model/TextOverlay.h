#pragma once
// The text record of older documents, kept only so they can be read: every
// overlay becomes a motion clip while reading (see ProjectState).

#include <QJsonObject>
#include <QString>
#include <QUuid>

class JsonReader;

struct TextOverlay {
  QUuid id = QUuid::createUuid();
  QString content;
  double start = 0;     // timeline seconds
  double duration = 0;  // seconds
  double fontSize = 0;  // pixels of the render canvas
  QString colorHex;
  double x = 0;  // canvas-relative, as a motion layer's x
  double y = 0;

  bool operator==(const TextOverlay&) const = default;
  QJsonObject toJson() const;
  // All eight keys required.
  static TextOverlay fromJson(const JsonReader& reader);
};
