#pragma once
// Named looks for text layers: font, weight and axes, tracking, shadow,
// outline, pill background, glow, gradient, upper case, karaoke colouring,
// type size, vertical position and delivery.
//
// The catalogue is the shipped resource ":/textstyles/TextStyles.json"
// followed by the user's "text-styles.json" in the data folder, each a JSON
// array of {"id", "defaults", "name"?, "role"?, "description"?} objects. A
// user style with a shipped id replaces it in its place; new ids follow the
// shipped ones. A source that is missing, unreadable or not an array of
// objects contributes nothing; an object without a string id or an object
// "defaults" is skipped. Read once per run (reload() for tests).
//
// Thread contract: the catalogue functions on the main thread; apply() and
// applyProperties() touch only their arguments and run on any thread.

#include "Engine/Model/MotionLayer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace TextStyles {

struct Style {
  QString id;
  QString name;
  QString role;  // "title", "lowerThird", "caption", "quote", "stat"
  QString description;
  QJsonObject defaults;
  bool operator==(const Style&) const = default;
};

// The styles of the given sources (JSON texts, read in order) merged by id.
QList<Style> merged(const QList<QByteArray>& sources);

// The catalogue in catalogue order, loaded on first use.
const QList<Style>& all();
// Forgets the loaded catalogue so that the next call reads the files again.
void reload();

std::optional<Style> style(const QString& id);
QList<Style> styles(const QString& role);

// "cine-clean" for more than six words or a type size (64 px when none)
// below 5 % of the canvas height, else "clean-title"; the first style's id
// when the catalogue lacks that one; none for an empty catalogue.
std::optional<QString> defaultStyleID(std::optional<double> fontSizePx, double canvasHeight,
                                      const QString& content, const QList<Style>& catalogue);
std::optional<QString> defaultStyleID(std::optional<double> fontSizePx, double canvasHeight,
                                      const QString& content);

// Sets the layer fields named by the keys present with the right JSON type
// (a number key also takes a boolean as 1 or 0), each held to its range;
// colour keys clear on "none" in any letter case. Other keys change nothing.
void applyProperties(const QJsonObject& properties, MotionLayer& layer);

// The style's defaults, then "fontSizePx1080" (sizeRel = px / 1080, held to
// 0.01…0.5), "y" (0…1) and "delivery". The canvas height does not enter the
// result: sizes are fractions of the frame height.
void apply(const Style& style, MotionLayer& layer, double canvasHeight);

// The font download a style needs: its "font" family (none when missing,
// empty or "system" in any case), one weight from its "weight" name
// (600 for a name outside thin…black) and its "italic" flag.
struct FontRequest {
  QString family;
  int weight = 600;
  bool italic = false;
  bool operator==(const FontRequest&) const = default;
};
std::optional<FontRequest> fontRequest(const Style& style);

// Starts the download of fontRequest(style) in the background and returns
// at once; its result and any failure are dropped. Main thread.
void ensureFonts(const Style& style);

}  // namespace TextStyles
