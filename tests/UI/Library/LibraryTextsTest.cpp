// The library panel's words: the footer's status line and summary, the
// empty states, tile badges, row lines and help texts, each against a
// table of cases.

#include "Design/Timecode.h"
#include "UI/Library/LibraryPreview.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryTiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace LibraryTexts;

namespace {
VisualStatus status(VisualStatus::Kind kind, double progress = 0, const QString& message = {}) {
  VisualStatus s;
  s.kind = kind;
  s.progress = progress;
  s.message = message;
  return s;
}
MediaSources::File file(const QString& path, bool placeholder = false) {
  MediaSources::File f;
  f.path = path;
  f.isPlaceholder = placeholder;
  return f;
}
}  // namespace

TEST(LibraryTexts, StatusLine) {
  using K = VisualStatus::Kind;
  struct Case {
    VisualStatus status;
    int placeholders, notIndexed;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {status(K::idle), 0, 0, std::nullopt},
      {status(K::installing, 0.999), 2, 5, QStringLiteral("Getting visual search ready · 99%")},
      {status(K::installing, 0.374), 0, 0, QStringLiteral("Getting visual search ready · 37%")},
      {status(K::failed, 0, QStringLiteral("The models could not be read.")), 0, 3,
       QStringLiteral("The models could not be read.")},
      {status(K::unsupported), 0, 7,
       QStringLiteral("Visual search isn't available on this computer.")},
      {status(K::idle), 2, 5, QStringLiteral("2 not downloaded yet · looking through 5 files…")},
      {status(K::indexing), 0, 1, QStringLiteral("looking through 1 file…")},
      {status(K::idle), 3, 0, QStringLiteral("3 not downloaded yet")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statusText(c.status, c.placeholders, c.notIndexed), c.text)
        << c.text.value_or(QStringLiteral("none")).toStdString();
}

TEST(LibraryTexts, Summaries) {
  EXPECT_EQ(projectSummary(0), QStringLiteral("Nothing imported yet"));
  EXPECT_EQ(projectSummary(1), QStringLiteral("1 item in this project"));
  EXPECT_EQ(projectSummary(7), QStringLiteral("7 items in this project"));
  EXPECT_EQ(sourceSummary(true, 12, 9), QStringLiteral("12 files · 9 video"));
  EXPECT_EQ(sourceSummary(true, 1, 1), QStringLiteral("1 files · 1 video"));
  EXPECT_EQ(sourceSummary(false, 12, 9), QStringLiteral("Not mounted"));
}

TEST(LibraryTexts, EmptyStates) {
  EXPECT_EQ(noResults(0).left(14), QStringLiteral("Nothing close."));
  EXPECT_EQ(noResults(3), QStringLiteral("Nothing yet. 3 files are still being looked at; results "
                                         "widen as they finish."));
  EXPECT_EQ(noResults(1), QStringLiteral("Nothing yet. 1 file is still being looked at; results "
                                         "widen as they finish."));
  MediaSource card;
  card.name = QStringLiteral("Card");
  card.kind = MediaSource::Kind::volume;
  EXPECT_EQ(emptySource(card, false).title, QStringLiteral("Card isn't mounted."));
  EXPECT_EQ(emptySource(card, false).hint,
            QStringLiteral("Plug it in, or open it in its app, and it fills in here."));
  card.kind = MediaSource::Kind::vavoz;
  EXPECT_EQ(emptySource(card, false).hint,
            QStringLiteral("Mount it in Vavoz and it fills in here."));
  EXPECT_EQ(emptySource(card, true).title, QStringLiteral("No footage found here."));
  EXPECT_TRUE(emptySource(card, true).hint.isEmpty());
}

TEST(LibraryTexts, TileBadgesAndAddButton) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double duration;
    bool inLibrary;
    Badge badge;
  };
  const Case cases[] = {{75.5, true, Badge::duration}, {75.5, false, Badge::duration},
                        {0, true, Badge::inLibrary},   {0, false, Badge::none},
                        {-1, true, Badge::none},       {nan, true, Badge::none}};
  for (const Case& c : cases) EXPECT_EQ(badge(c.duration, c.inLibrary), c.badge) << c.duration;
  EXPECT_EQ(Timecode::format(75.5, 30), QStringLiteral("1:15:15"));
  EXPECT_TRUE(tileOffersAdd(true, false, false));
  EXPECT_FALSE(tileOffersAdd(false, false, false));
  EXPECT_FALSE(tileOffersAdd(true, true, false));
  EXPECT_FALSE(tileOffersAdd(true, false, true));
}

TEST(LibraryTexts, RowLines) {
  LibraryHit spanned;
  spanned.url = QUrl::fromLocalFile(QStringLiteral("/m/a.mov"));
  spanned.span = LibraryHit::Span{65.5, 70};
  EXPECT_EQ(rowDetail(spanned), QStringLiteral("1:05:15 – 1:10:00"));
  LibraryHit vavoz;
  vavoz.vavoz = LibraryHit::VavozPair{};
  vavoz.vavoz->asset.path = QStringLiteral("/Shoots/Day 2/A001.mov");
  EXPECT_EQ(rowDetail(vavoz), QStringLiteral("Shoots/Day 2"));
  vavoz.vavoz->asset.path = QStringLiteral("A001.mov");
  EXPECT_EQ(rowDetail(vavoz), QString());
  EXPECT_EQ(rowDetail(LibraryHit{}), QString());
  EXPECT_EQ(LibraryPreview::detail(spanned), QStringLiteral("1:05:15 – 1:10:00"));
  spanned.span = LibraryHit::Span{12.0, 15.5};
  EXPECT_EQ(LibraryPreview::detail(spanned), QStringLiteral("0:12:00 – 0:15:15"));
}

TEST(LibraryTexts, HelpTexts) {
  EXPECT_EQ(buttonHelp(true), QStringLiteral("Hide the library  Ctrl+Shift+L"));
  EXPECT_EQ(buttonHelp(false), QStringLiteral("Library: footage, sources, search  Ctrl+Shift+L"));
  EXPECT_EQ(chipHelp(QStringLiteral("Card"), false), QStringLiteral("Card is not mounted"));
  EXPECT_EQ(chipHelp(QStringLiteral("Card"), true), QStringLiteral("Card"));
  EXPECT_EQ(chipCount(0), std::nullopt);
  EXPECT_EQ(chipCount(std::nullopt), std::nullopt);
  EXPECT_EQ(chipCount(4), QStringLiteral("4"));
  EXPECT_EQ(prompt(std::nullopt), QStringLiteral("Search footage"));
  EXPECT_EQ(prompt(QStringLiteral("Card")), QStringLiteral("Search Card"));
  // The Vavoz results header names the service; the eyebrow lower-cases it.
  EXPECT_EQ(kOnVavoz.toLower(), QStringLiteral("on vavoz"));
}

TEST(LibraryTiles, SourceFilesKnowWhatIsImported) {
  MediaAsset imported;
  imported.name = QStringLiteral("a");
  imported.url = QUrl::fromLocalFile(QStringLiteral("/card/a.mov"));
  imported.duration = 10;
  const QList<MediaSources::File> files{file(QStringLiteral("/card/a.mov")),
                                        file(QStringLiteral("/card/b.JPG")),
                                        file(QStringLiteral("/card/c.wav"), true)};
  const QList<LibraryTile> tiles = LibraryTiles::source(files, {imported});
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_TRUE(tiles[0].inLibrary);
  EXPECT_EQ(tiles[0].duration, 0);
  EXPECT_EQ(badge(tiles[0].duration, tiles[0].inLibrary), Badge::inLibrary);
  EXPECT_EQ(tiles[0].hit.id(), LibraryHit::projectTile(imported).id());
  EXPECT_TRUE(tiles[1].isImage);
  EXPECT_FALSE(tiles[1].inLibrary);
  EXPECT_TRUE(tiles[2].isAudio);
  EXPECT_TRUE(tiles[2].isPlaceholder);
  EXPECT_TRUE(tiles[2].hit.placeholder);
  EXPECT_EQ(tiles[0].peak, 1.0);
  imported.duration = 0.6;
  EXPECT_DOUBLE_EQ(LibraryTiles::project({imported}).first().peak, 0.3);
}
