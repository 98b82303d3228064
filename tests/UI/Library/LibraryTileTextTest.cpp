// A library tile's texts: the duration badge reads minutes:seconds.frames
// (never like hours), and the tooltip names the file in full, the cut title
// under the tile notwithstanding, and says how the duration reads.

#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryThumbs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

TEST(LibraryTileText, DurationsReadAsMinutesSecondsAndFrames) {
  const struct {
    const char* name;
    double seconds;
    QString shown;
  } cases[] = {
      {"six seconds and nine frames", 6.31, "0:06.09"},
      {"a minute and more", 83.5, "1:23.15"},
      {"just under an hour", 3599.99, "59:59.29"},
      {"an hour on", 3725.5, "1:02:05.15"},
      {"nothing", 0, "0:00.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LibraryGrid::durationText(c.seconds), c.shown);
  }
  EXPECT_EQ(LibraryGrid::durationHelp(6.31),
            QStringLiteral("0:06.09 long (minutes:seconds.frames)"));
}

TEST(LibraryTileText, TheTooltipNamesTheFileInFull) {
  LibraryThumbs thumbs([](QString, double, bool) { return std::optional<QImage>(); });
  LibraryGrid grid(thumbs);
  grid.resize(340, 300);  // one column of tiles 150 to 240 wide: long names are cut
  const QString longName = QStringLiteral("Quote attribution over the harbour at dusk, take 3.mov");
  const struct {
    const char* name;
    double duration;
    bool inLibrary;
    QString tip;
  } cases[] = {
      {"with a duration", 6.31, true, longName + "\n0:06.09 long (minutes:seconds.frames)"},
      {"already in the project", 0, true, longName + u'\n' + LibraryTexts::kAlreadyInProject},
      {"a source file", 0, false, longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryTile tile;
    tile.title = longName;
    tile.url = QUrl::fromLocalFile(QStringLiteral("/m/") + longName);
    tile.duration = c.duration;
    tile.inLibrary = c.inLibrary;
    tile.isImage = true;  // no add button over the picture
    grid.setTiles({tile});
    grid.show();
    const QPoint inTile(LibraryGrid::kPadding + 30, LibraryGrid::kPadding + 30);
    QHelpEvent help(QEvent::ToolTip, inTile, grid.viewport()->mapToGlobal(inTile));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), c.tip);
    QToolTip::hideText();
  }
}

}  // namespace
