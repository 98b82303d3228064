#pragma once
// Font matching: reference lettering cut out of a picture as an ink mask,
// and the catalogue families whose renderings of the same text correlate
// best with it.
//
// Lettering (pure functions, any thread): a crop around one text line
// becomes a grey mask, 1 for ink and 0 for background whatever the
// lettering's polarity, with specks, neighbouring lines and frames removed
// and the empty margins trimmed. Specimens (the crop) and masks are saved
// as PNG files under "references/type-specimens" in the data folder.
//
// Matching (rank): shortlists catalogue families by category and
// popularity, installs their fonts (at most six downloads at once), draws
// the text in each at 96 px at the weight nearest the measured one,
// estimates the reference's letter spacing, correlates each drawing with the
// mask over 21 small shifts, and refines the best eight over neighbouring
// weights. Fonts fetched for it stay installed. rank() starts on the main
// thread; its drawing and scoring run on the thread pool.

#include "Engine/MeasureRecords/FontCandidate.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace QorFonts {
struct Family;
}

namespace FontMatch {

struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> values;  // width × height, top row first; 0 background, 1 ink
  bool operator==(const Mask&) const = default;
  float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

struct Rgb {
  float r = 0, g = 0, b = 0;  // 0…255
  bool operator==(const Rgb&) const = default;
};

// ---- lettering ----

// "references/type-specimens" in the data folder; not created here.
QString specimensDirectory();

// The pixel rectangle (origin top left) of an image of `imageSize` around a
// text box given in normalised coordinates with the origin at the bottom
// left: 1 % of the width more on each side, 30 % of the box height above
// and below. Null when the box lies outside the image.
QRect grownRect(const QRectF& box, QSize imageSize);

// Six hex digits, with or without "#", blanks around them allowed: the
// application's one reader, colorFromHex (Platform/Image/HexColor).
std::optional<Rgb> parseHex(const QString& text);

// The ink mask of a crop; nothing when the crop is under 12 × 8 pixels or
// holds no lettering that separates from its background. `inkHex` (the
// measured lettering colour) only decides whether the ink is light or dark.
std::optional<Mask> inkMask(const QImage& crop, const std::optional<QString>& inkHex = {});

// The mask without the components that are not letters of the line.
Mask glyphsOnly(const Mask& mask);

// The mask without its empty margins; nothing when less than 5 × 5 is left.
std::optional<Mask> trimmed(const Mask& mask);

// Writes the mask as an 8-bit grey PNG "<name>-ink.png" in the specimens
// folder (made when missing); its path, or nothing when writing failed.
std::optional<QString> saveMask(const Mask& mask, const QString& name);

// Writes the grown crop of `frame` around `box` as "<name>.png".
std::optional<QString> saveSpecimen(const QImage& frame, const QRectF& box, const QString& name);

// ---- matching ----

QString weightName(int weight);
int targetWeight(int weightClass);
// "bold" → 700 …; nothing for other words.
std::optional<int> styleWeight(const QString& style);

// Catalogue families worth trying: sans serif (thickness near the weight
// class), serif, and for titles display, by popularity.
QList<QorFonts::Family> candidateFamilies(int weightClass, bool isTitle, int limit);

// The installed upright face of `family` within 50 of `cssWeight`, at
// `pixelSize`; nothing when there is none.
std::optional<QFont> font(const QString& family, int cssWeight, int pixelSize);

// `text` drawn white on black in `font` with `tracking` em between
// characters, trimmed; nothing when it draws (almost) no ink or too large.
std::optional<Mask> render(const QString& text, const QFont& font, double tracking);

Mask resized(const Mask& mask, int width, int height);
Mask normalised(const Mask& mask);
// The best Pearson correlation, at least 0, of the specimen `a` and the
// rendering `b` on a grid at most `maxHeight` rows high, over shifts of
// −3…3 columns and −1…1 rows.
double correlation(const Mask& a, const Mask& b, int maxHeight);

// (tracking, score) of `family` at `weight` against `specimen`.
std::optional<std::pair<double, double>> score(const Mask& specimen, const QString& text,
                                               const QString& family, int weight);

// The best candidates, at most min(limit, 8); never fails.
QCoro::Task<QList<Candidate>> rank(Mask specimen, QString text, int weightClass, bool isTitle,
                                   QStringList extra, int limit);

// Makes sure each family has fonts at its weights, at most six downloads at
// once; failures are ignored. Main thread.
QCoro::Task<void> install(QList<std::pair<QString, QList<int>>> families);

}  // namespace FontMatch
