#pragma once
// The font browser's list: the shipped font pack, then the web-font
// catalogue, then the families installed on the machine, each family once
// (its first occurrence wins), narrowed by a search text and a category
// chip, at most 400 rows. Pure; any thread.

#include "Engine/Typography/QorFonts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace FontBrowserResults {

struct Row {
  QString name;
  std::optional<QString> category;  // the catalogue's, as it delivers it
  bool isInstalled = false;
  bool operator==(const Row&) const = default;
};

inline constexpr qsizetype kMaxRows = 400;

// The families of the Debian font packages the application depends on,
// listed first and counted as installed.
const QStringList& fontPack();

// The chips after "all": "display", "sans-serif", "serif", "handwriting",
// "monospace".
const QStringList& categories();

// Whether a catalogue category ("Sans Serif") is the chip's ("sans-serif"):
// compared without regard to case, with blanks read as "-".
bool inCategory(const std::optional<QString>& familyCategory, const QString& chip);

// `installed` is the machine's family list (sorted here); `category` none
// is the chip "all". The query is trimmed of blanks and tabs and matched
// as a lower-case substring.
QList<Row> results(const QString& query, const std::optional<QString>& category,
                   const QList<QorFonts::Family>& catalog, const QStringList& installed);

}  // namespace FontBrowserResults
