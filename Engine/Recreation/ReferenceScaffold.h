#pragma once
// The scaffold writer: one studied reference shot turned into a complete
// web-layer document that redraws it on the user's canvas. Every text,
// shape and picture of the vision reading's settled frame sits at its
// measured box in its measured colour and enters when and how the motion
// trace saw it enter; a measured camera move animates the stage element
// that holds everything; traced line art draws itself on in measured order
// from `window.onQorFrame`, less the nodes that lie on lettering the
// reading found (a title's letters are type, not dots); a measured exit
// becomes a wipe to the paper.
//
// The document follows the web-layer conventions the bake reads
// (Engine/WebMotion): text slots carry data-qor-text, every other element
// the agent may address carries data-qor, colours are "--qor-" custom
// properties on :root, lifted pictures load through "qor-asset://<id>",
// and time is the baking page's virtual clock, 0 at the shot's first frame.
// It links no stylesheet and no web font (the bake page loads nothing from
// outside its own origin); the fonts it names reach the bake through the
// browser's font folders, so the caller installs `Output::families`.
//
// Everything from the reading is outside input: each text and attribute
// value goes through WebSlots::escapeHtml; colours must be "#" and 3 to 8
// hex digits, `align` left, center or right, roles and kinds keep only
// [A-Za-z0-9 -], lifted asset ids must be UUIDs. Anything else falls back
// to the default with a note, so a reading cannot change what the page runs.
//
// Thread contract: pure functions over values; any thread.

#include "Engine/Recreation/MotionTraceRecords.h"
#include "Engine/Recreation/PixelStudy.h"
#include "QorPixels/Records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ReferenceScaffold {

// The parts of a vision reading the writer reads; the caller copies them
// from its own reading records.
struct Text {
  QString text;
  QorPixels::Box box;
  double sizeRel = 0;  // cap height ÷ frame height
  QString weight;      // "light", "regular", "medium", "bold", "black"
  QString style;       // "sans", "serif", "mono", "script", "display"
  QString color;
  QString align;  // "left", "center", "right"
};

struct Shape {
  QString role;
  QorPixels::Box box;
  QString fill;
  double radiusRel = 0;  // corner radius ÷ frame height
  std::optional<QString> stroke;
  bool shadow = false;
};

struct Picture {
  QString kind;
  QorPixels::Box box;
  QString description;
  bool lift = true;
};

struct Background {
  QString kind;  // "flat", "gradient", "texture", "photo", "video"
  QStringList colors;
};

struct Frame {
  double seconds = 0;  // reference time
  QList<Text> texts;
  QList<Shape> shapes;
  QList<Picture> pictures;
  Background background;
};

struct Vision {
  QList<Frame> frames;           // in the reading's order
  std::optional<Frame> settled;  // the frame with the most content
};

struct Input {
  int width = 1920;  // canvas pixels
  int height = 1080;
  double duration = 0;  // the shot's length, seconds
  ReferenceShotStudy::Study study;
  std::optional<Vision> vision;
  std::optional<ReferenceMotionTrace::Trace> motion;
  // Picture index in the settled frame → library asset id of its cut-out.
  QMap<int, QString> lifted;
  double shotStart = 0;  // reference time of the shot's first frame
  // A font family that cannot be installed here → the installed family
  // written in its place (a note says so).
  QMap<QString, QString> fontFallbacks;
};

struct Output {
  QString html;
  QString background;  // "transparent" or the paper colour
  QStringList notes;
  // The first family of every font-family the document writes, in order of
  // first use, fallbacks applied ("Inter" always, from the page rule).
  QStringList families;
};

// The primary family the writer names for a text style ("Inter" for any
// style it does not list).
QString familyForStyle(const QString& style);

Output build(const Input& input);

// Two decimals, trailing zeros (and a bare point) removed: 1.239 → "1.24",
// 10 → "10", 0.5 → "0.5".
QString fmt(double value);

// The text-slot label of a text: its first three words joined by single
// spaces, double quotes removed; "Text" when nothing is left. Unescaped.
QString label(const QString& text);

// Whether `text` is "#" followed by 3 to 8 hexadecimal digits.
bool isHexColor(const QString& text);

}  // namespace ReferenceScaffold
