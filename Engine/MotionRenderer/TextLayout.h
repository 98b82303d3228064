#pragma once
// Fonts and text layout of the motion renderer: every text it draws is laid
// out here, once per drawing. The font comes from the layer's family,
// weight name, italic flag and variation axes; the text is wrapped to the
// layer's maximum width, shrunk until it fits the frame (at most four
// passes, never below 8 px), and carries its colour, line spacing,
// tracking, outline, drop shadow and karaoke highlight. The painters draw
// the result (LaidOutText); other subsystems measure through textMetrics(),
// so that what they report is what the renderer draws at that canvas size.
//
// Text goes through Qt's layout (QTextLayout: word wrapping, glyph runs,
// caret positions) with the font at a 72 dpi device, so that points are
// pixels. A layer whose `fontAxes` name an axis its family's variable face
// has is shaped instead by Platform/Text/VariableFont (HarfBuzz over a
// FreeType face at those design coordinates) and broken into lines here;
// fonts without those axes stay on Qt's path.
//
// Units: canvas pixels; the block's coordinates have their origin at the
// top left of the laid-out text, y pointing down. Sizes a document gives
// for 1080 lines (shadow radius and offsets) are multiplied by canvas
// height / 1080.
//
// Thread contract: any thread; textMetrics() is what the main thread calls.
// Everything is made per call apart from the process-wide font registry;
// one LaidOutText is used by one thread at a time.

#include "Engine/Model/MotionLayer.h"
#include "Platform/Text/VariableFont.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QTextLayout;

namespace MotionRenderer {

// The measured layout of a text layer.
struct TextMetrics {
  double widthFrac = 0;          // laid-out width / canvas width
  double heightFrac = 0;         // laid-out height / canvas height
  int lines = 1;                 // at least 1
  double fittedFontSize = 0;     // pixels, the size finally used
  double requestedFontSize = 0;  // pixels, `sizeRel` × canvas height
  bool operator==(const TextMetrics&) const = default;
};

// The layer's text laid out on `canvas` without a karaoke word, measured;
// nothing when it has no text, an empty text or no size.
std::optional<TextMetrics> textMetrics(const MotionLayer& layer, QSizeF canvas);

// The one table of weight names (compared in lower case): thin, light,
// regular, medium, semibold, bold, heavy, black → Thin, Light, Normal,
// Medium, DemiBold, Bold, ExtraBold, Black; any other text is semibold.
QFont::Weight fontWeight(const QString& name);

// The variation entries of `axes`: every key exactly four bytes long in
// UTF-8, as a big-endian tag (the first character in the highest byte),
// with its value; other keys are left out.
QMap<quint32, double> variationEntries(const std::optional<QMap<QString, double>>& axes);

// A font the renderer draws with.
struct ResolvedFont {
  QFont font;  // the face Qt's layout uses; its point size is the pixel size
  // The variable face at the layer's axes, when the family has one with at
  // least one of them; text is then shaped through it.
  std::shared_ptr<VariableFont> variable;
  double size = 0;  // pixels
};

// `name`'s family at `weight` (the table above) and `size` pixels, italic
// when asked. A family not installed is looked for as a full or PostScript
// face name, else the default family is used at that weight. Axes apply
// when the family has a variable face with one of them; the weight name
// sets "wght" unless the axes do. Always gives a font.
ResolvedFont resolvedFont(const std::optional<QString>& name, const QString& weight, bool italic,
                          double size, const std::optional<QMap<QString, double>>& axes);

// Forgets the variable faces found so far (after new font files were
// registered for the process).
void forgetFontFiles();

struct TextShadow {
  QColor colour;    // alpha included
  double blur = 0;  // pixels
  QPointF offset;   // pixels, y down
};

struct TextStroke {
  QColor colour;
  double width = 0;  // pixels across the outline (centred on it)
};

// One line of a layout.
struct LaidOutLine {
  int start = 0;   // first UTF-16 index in the layout's text
  int length = 0;  // its UTF-16 units, a trailing line break included
  QRectF band;     // the line fragment, the block's width across
  double baseline = 0;
  double left = 0;   // where the pen starts, after alignment
  double width = 0;  // the ink advance, trailing spaces left out
};

// A laid-out text block.
class LaidOutText {
 public:
  QString text;   // as laid out (upper-cased when the layer asks)
  QRectF bounds;  // (0, 0, widest line, height of all line bands)
  double fontSize = 0;
  double lineHeight = 0;  // the font's ascent + descent + leading
  QColor colour;
  // The karaoke word: its UTF-16 range and colour.
  std::optional<std::pair<int, int>> highlight;
  QColor highlightColour;
  std::optional<TextShadow> shadow;
  std::optional<TextStroke> stroke;
  TextMetrics metrics;
  QList<LaidOutLine> lines;
  ResolvedFont font;

  // The width the lines are aligned across: ceil(bounds width) + 2, the
  // text painter's inner width.
  double alignWidth() const;
  // The x of the caret before UTF-16 index `index` of line `line`.
  double caretX(int line, int index) const;
  // The glyph outlines of the characters [from, from + length) in block
  // coordinates (baselines on their lines). Fills with the winding rule.
  QPainterPath outline(int from, int length) const;
  QPainterPath outline() const { return outline(0, int(text.size())); }

  struct Shaping;  // what shaped the lines: Qt's layout or a variable face
  std::shared_ptr<Shaping> shaping;
};

// The layer laid out on `canvas`, with the karaoke word `activeWordIndex`
// highlighted; nothing when the layer has no text, an empty text, a size
// that is not a positive number, or the layout measures no width or height.
std::optional<LaidOutText> layoutText(const MotionLayer& layer, QSizeF canvas,
                                      std::optional<int> activeWordIndex);

// `text` on one line without wrapping at `font`, with `tracking` pixels
// after every character, in `colour`: the letters painter's line.
std::optional<LaidOutText> layoutLine(const ResolvedFont& font, const QString& text,
                                      double tracking, const QColor& colour);

}  // namespace MotionRenderer
