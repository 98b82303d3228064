// The font browser's list: order, search, chips and duplicates.
#include "Engine/Typography/FontFixtures.h"
#include "UI/TypeBrowser/FontBrowserResults.h"

#include <gtest/gtest.h>

namespace {

using FontBrowserResults::Row;
using FontFixtures::family;

const QList<QorFonts::Family> kCatalog{
    family("Anton", {400}, false, "Display"),
    family("Bebas Neue", {400}, false, "Display"),
    family("Inter", {400, 700}, false, "Sans Serif"),  // also in the pack
    family("Lora", {400, 700}, false, "Serif"),
    family("Zilla Slab", {400}, false, "Serif"),
    family("Caveat", {400}, false, "Handwriting"),
    family("Sys Serif", {400}, false, "Serif"),  // the machine has it too
};
const QStringList kInstalled{"zeta", "Sys Serif", "Inter", "Alpha", "DejaVu Sans"};

QStringList names(const QList<Row>& rows) {
  QStringList out;
  for (const Row& r : rows) out.append(r.name);
  return out;
}

TEST(FontBrowserResults, EmptyQueryListsPackThenCatalogueThenSystem) {
  const QList<Row> rows = FontBrowserResults::results("  \t", std::nullopt, kCatalog, kInstalled);
  QStringList expected = FontBrowserResults::fontPack();
  expected << "Anton"
           << "Bebas Neue"
           << "Lora"
           << "Zilla Slab"
           << "Caveat"
           << "Sys Serif"
           << "Alpha"
           << "zeta";  // sorted with capitals first; listed names skipped
  EXPECT_EQ(names(rows), expected);
  // A pack family in the catalogue: once, at the pack's place, installed, with its category.
  const Row inter = rows.at(FontBrowserResults::fontPack().indexOf("Inter"));
  EXPECT_EQ(inter, (Row{"Inter", QStringLiteral("Sans Serif"), true}));
  EXPECT_EQ(rows.at(expected.indexOf("Sys Serif")).isInstalled, true);
  EXPECT_EQ(rows.at(expected.indexOf("Lora")).isInstalled, false);
}

TEST(FontBrowserResults, QueriesAreTrimmedLowerCaseSubstrings) {
  EXPECT_EQ(names(FontBrowserResults::results(" ANTON ", std::nullopt, kCatalog, kInstalled)),
            QStringList{"Anton"});
  EXPECT_EQ(names(FontBrowserResults::results("bebas n", std::nullopt, kCatalog, kInstalled)),
            QStringList{"Bebas Neue"});
  EXPECT_TRUE(
      FontBrowserResults::results("nothing like it", std::nullopt, kCatalog, kInstalled).isEmpty());
}

TEST(FontBrowserResults, ChipsSelectCatalogueCategories) {
  EXPECT_EQ(names(FontBrowserResults::results("", QStringLiteral("serif"), kCatalog, kInstalled)),
            (QStringList{"Lora", "Zilla Slab", "Sys Serif"}));
  // "display" keeps pack families whose catalogue entry is a display face.
  EXPECT_EQ(names(FontBrowserResults::results("", QStringLiteral("display"), kCatalog, kInstalled)),
            (QStringList{"Anton", "Bebas Neue"}));
  EXPECT_EQ(
      names(FontBrowserResults::results("", QStringLiteral("sans-serif"), kCatalog, kInstalled)),
      (QStringList{"Inter"}));
}

TEST(FontBrowserResults, NeverMoreThan400Rows) {
  QList<QorFonts::Family> many;
  for (int i = 0; i < 450; ++i) many.append(family(QStringLiteral("Fam %1").arg(i), {400}));
  const QList<Row> rows = FontBrowserResults::results("", std::nullopt, many, kInstalled);
  ASSERT_EQ(rows.size(), 400);
  EXPECT_EQ(rows.last().name,
            QStringLiteral("Fam %1").arg(400 - 1 - FontBrowserResults::fontPack().size()));
}

}  // namespace
