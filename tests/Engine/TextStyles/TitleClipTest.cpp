// New titles: the track they go to (never a locked one), their name, and
// the default style with the raise of large titles.
#include "Engine/Edit/TextCreate.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/AppPaths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

ProjectState withTracks(qint64 count, QSet<qint64> locked = {}) {
  ProjectState s;
  s.videoTrackCount = count;
  s.lockedVideoTracks = locked;
  return s;
}

TEST(TitleClip, GoesOnTheTopUnlockedTrackOrNowhere) {
  EXPECT_EQ(TextCreate::titleTrack(withTracks(1)), 1);  // the caller adds track 1
  EXPECT_EQ(TextCreate::titleTrack(withTracks(2)), 1);
  EXPECT_EQ(TextCreate::titleTrack(withTracks(10)), 7);
  EXPECT_EQ(TextCreate::titleTrack(withTracks(8, {1, 7})), 2);
  EXPECT_EQ(TextCreate::titleTrack(withTracks(8, {1, 2, 3, 4, 5, 6, 7})), std::nullopt);
  EXPECT_EQ(TextCreate::titleTrack(withTracks(8, {0, 1, 2, 3, 4, 5, 6})), 7);
  EXPECT_FALSE(TextCreate::titleClip("Title", 0, withTracks(8, {1, 2, 3, 4, 5, 6, 7})));
}

TEST(TitleClip, NamedByItsFirst24CharactersAndStartsAtOrAfterZero) {
  const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
  const std::optional<MotionClip> clip = TextCreate::titleClip(thirty, -3, withTracks(1));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name, thirty.left(24));
  EXPECT_EQ(clip->prompt, thirty);
  EXPECT_EQ(clip->timelineStart, 0);
  EXPECT_EQ(clip->spec.durationSeconds, 4);
  EXPECT_EQ(clip->spec.background, "transparent");
  EXPECT_EQ(clip->track, 1);
}

class StyledTitle : public ::testing::Test {
 protected:
  void TearDown() override {
    QFile::remove(userFile());
    TextStyles::reload();
  }
  static QString userFile() { return AppPaths::dataRoot() + QStringLiteral("/text-styles.json"); }
  // Replaces "clean-title" with a style of that size and no position.
  static void cleanTitleOfSize(double px) {
    QFile file(userFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"([{"id":"clean-title","defaults":{"fontSizePx1080":%1}}])")
                   .arg(px)
                   .toUtf8());
    file.close();
    TextStyles::reload();
  }
  static MotionLayer titleLayer(CanvasRatio ratio = CanvasRatio::wide) {
    ProjectState s = withTracks(1);
    s.ratio = ratio;
    return TextCreate::titleClip(QStringLiteral("Title"), 0, s)->spec.layers.value(0);
  }
};

TEST_F(StyledTitle, OnlyLargeUnplacedTitlesAreRaised) {
  cleanTitleOfSize(0.06 * 1080);
  EXPECT_DOUBLE_EQ(titleLayer().sizeRel, 0.06);
  EXPECT_EQ(titleLayer().y, 0.5);
  cleanTitleOfSize(0.1 * 1080);
  EXPECT_DOUBLE_EQ(titleLayer().sizeRel, 0.1);
  EXPECT_EQ(titleLayer().y, 0.42);
}

TEST_F(StyledTitle, TheShippedDefaultStyleDependsOnTheCanvas) {
  TextStyles::reload();
  const TextStyles::Style cine = *TextStyles::style("cine-clean");
  const TextStyles::Style clean = *TextStyles::style("clean-title");
  const MotionLayer vertical = titleLayer(CanvasRatio::vertical);
  EXPECT_EQ(vertical.fontName, cine.defaults.value("font").toString());
  EXPECT_EQ(vertical.y, cine.defaults.value("y").toDouble());  // placed by the style
  const MotionLayer wide = titleLayer(CanvasRatio::wide);
  EXPECT_EQ(wide.fontName, clean.defaults.value("font").toString());
  EXPECT_EQ(wide.y, 0.42);
}

TEST(TitleClip, StartsWhereItOverlapsNothingWhateverTheSpansOrder) {
  // Titles on V2 at [5, 9) and, later in the document, [0, 4.9): a title
  // asked at 4 fits nowhere before 9.
  ProjectState s = withTracks(2);
  MotionClip late, early;
  late.track = early.track = 1;
  late.timelineStart = 5;
  late.spec.durationSeconds = 4;
  early.spec.durationSeconds = 4.9;
  s.motions = {late, early};
  const std::optional<MotionClip> clip = TextCreate::titleClip("Title", 4, s);
  ASSERT_TRUE(clip);
  EXPECT_DOUBLE_EQ(clip->timelineStart, 9);
}

}  // namespace
