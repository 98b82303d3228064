#pragma once
// The agent's font tools: "list_fonts", "search_fonts" and "use_font"
// (FontTools.cpp) choose and install type; "match_font"
// (FontToolsMatch.cpp) names the catalogue face of a line of lettering in a
// picture or in a frame of the timeline.
//
// match_font: the source is an image file ("specimenPath", else "path") or
// the composited timeline frame at "atSeconds" (at most 1920 px). A file is
// read only when it is a file of the project (its library or attached
// sources) or lies in the references folder, where reference analysis
// writes its specimen crops; anything else is refused. The optional
// "region" crops, a source at most 999 px wide is redrawn 1600 px wide,
// and text recognition (Platform/Ocr), the look and the ink mask run on
// the thread pool. The best line (confidence × height) is used when it
// holds at least 80 % of the letters of "text"; otherwise, with "text", the
// whole picture is the specimen. The ink mask is saved as
// "match-<seconds>-<n>-ink.png" (a name unique per call), the catalogue
// ranking scores the candidates, and the best one is installed.
//
// Thread contract: main thread; the bodies suspend for downloads, renders
// and the worker steps and resume on the main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Typography/FontMatch.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace FontTools {

void registerTools(ToolBodies::Table& table);  // "list_fonts", "search_fonts", "use_font",
                                               // "match_font"

struct ShippedFont {
  QString family;
  QString character;
};
// The eleven house picks, in order.
const QList<ShippedFont>& shippedFonts();

// The pixel rectangle (origin top left) a "region" text names on an image
// of `size`, or the error text: four numbers "x,y,w,h" in fractions of the
// image, widened outward to whole pixels and cut to the image.
std::variant<QRect, QString> regionRect(const QString& region, QSize size);

// "match", "genre" or "guess" for the best score.
QString verdict(double bestScore);

}  // namespace FontTools
