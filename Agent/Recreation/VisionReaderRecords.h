#pragma once
// What the hosted vision model read in a few frames of a motion-graphics
// reference: for each frame its blocks of type, flat interface-like
// shapes, pictures and background, plus the construction grammars and the
// palette of the whole shot.
//
// Boxes are QorPixels::Box in frame fractions, x and y from the top-left,
// y down; the reader keeps each inside the frame (0 ≤ x ≤ 1, 0 ≤ w ≤ 1 − x,
// and likewise y and h). Colours are "#RRGGBB" texts as the model wrote
// them, not validated. Every text here is the model's own words: data to
// be escaped by whoever writes it into a document or markup, never markup
// itself.
//
// JSON: objects whose keys are the field names. Writers write every field
// but an absent `stroke`. Readers are strict: every key must be present
// with its type, except `stroke`, which may be missing or null; unknown
// keys are ignored; a document that breaks this does not decode at all
// (JsonDecodeError with the key path).
//
// Thread contract: values and pure functions; any thread.

#include "Platform/Json.h"
#include "QorPixels/Records.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ReferenceVision {

// One visual block of type (a headline over two lines is one block).
struct Text {
  QString text;  // the words as written, "\n" at each line break; never empty
  QorPixels::Box box;
  double sizeRel = 0;  // cap height of one line ÷ frame height
  QString weight;      // "light", "regular", "medium", "bold", "black" as asked
  QString style;       // "sans", "serif", "mono", "script", "display" as asked
  QString color;
  QString align;  // "left", "center", "right" as asked
  qint64 lines = 1;
  // The box was fitted to the frame's own pixels and sizeRel derived from
  // it; false when both are the model's estimates.
  bool pinned = false;
  bool operator==(const Text&) const = default;
};

// One flat region: a card, button, plate behind text.
struct Shape {
  QString role;
  QorPixels::Box box;
  QString fill;
  double radiusRel = 0;  // corner radius ÷ frame height
  std::optional<QString> stroke;
  bool shadow = false;
  QList<qint64> texts;  // positions in the frame's texts of the blocks inside it
  bool operator==(const Shape&) const = default;
};

// One pictorial element.
struct Picture {
  QString kind;
  QorPixels::Box box;
  QString description;  // never empty: the kind when the model gave none
  bool lift = true;     // to be cut out of the frame rather than redrawn
  bool operator==(const Picture&) const = default;
};

struct Background {
  QString kind;        // "flat", "gradient", "texture", "photo", "video" as asked
  QStringList colors;  // for "texture" the base colour first
  bool operator==(const Background&) const = default;
};

struct FrameReading {
  double seconds = 0;  // the frame's time in the reference; 0 when it matches none sent
  QList<Text> texts;
  QList<Shape> shapes;
  QList<Picture> pictures;
  Background background;
  QString notes;
  bool operator==(const FrameReading&) const = default;
};

struct Reading {
  QList<FrameReading> frames;  // in the order the model returned them
  QStringList grammars;        // most important first, as named by the model
  QStringList palette;         // most area first
  QString model;               // the model that produced it
  bool cached = false;         // served from the cache (false inside the cache file)

  // The frame with the most content (2 × texts + shapes + pictures), the
  // later one on equal scores; none without frames.
  std::optional<FrameReading> settled() const;

  bool operator==(const Reading&) const = default;
};

QJsonObject toJson(const Text& text);
QJsonObject toJson(const Shape& shape);
QJsonObject toJson(const Picture& picture);
QJsonObject toJson(const Background& background);
QJsonObject toJson(const FrameReading& frame);
QJsonObject toJson(const Reading& reading);

Text textFromJson(const JsonReader& reader);
Shape shapeFromJson(const JsonReader& reader);
Picture pictureFromJson(const JsonReader& reader);
Background backgroundFromJson(const JsonReader& reader);
FrameReading frameReadingFromJson(const JsonReader& reader);
Reading readingFromJson(const JsonReader& reader);

// A whole reading: compact JSON, and its strict reading (JsonDecodeError,
// path empty for a document that is not a JSON object).
QByteArray encode(const Reading& reading);
Reading decode(const QByteArray& json);

}  // namespace ReferenceVision
