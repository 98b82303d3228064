#include "UI/Shell/RatioChip.h"

#include "Design/QorColors.h"
#include "Engine/Project/ProjectStore.h"

#include <gtest/gtest.h>
#include <QTest>

namespace {

struct RatioChipTest : ::testing::Test {
  ProjectStore store;
  QWidget window;
  RatioChip* chip = nullptr;

  void SetUp() override {
    chip = new RatioChip(store, &window);
    chip->move(100, 20);
    chip->resize(chip->sizeHint());
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  RatioRow* row(CanvasRatio ratio) {
    for (RatioRow* r : chip->rows())
      if (r->ratio() == ratio) return r;
    return nullptr;
  }
};

TEST_F(RatioChipTest, ShowsTheDocumentsRatioAndMarksItsRow) {
  store.load([] {
    ProjectState s;
    s.ratio = CanvasRatio::vertical;
    return s;
  }());
  EXPECT_EQ(chip->labelText(), QStringLiteral("9:16"));
  EXPECT_EQ(chip->toolTip(), QStringLiteral("Canvas ratio"));
  const QSizeF upright = RatioGlyph::outlineSize(CanvasRatio::vertical);
  EXPECT_LT(upright.width(), upright.height());

  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_TRUE(chip->isPresented());
  QStringList names;
  for (RatioRow* r : chip->rows()) names << RatioTexts::of(r->ratio()).name;
  EXPECT_EQ(names, (QStringList{"Widescreen", "Vertical", "Square", "Classic"}));
  for (RatioRow* r : chip->rows()) {
    SCOPED_TRACE(RatioTexts::of(r->ratio()).name.toStdString());
    const bool selected = r->ratio() == CanvasRatio::vertical;
    EXPECT_EQ(r->isSelected(), selected);
    EXPECT_EQ(r->glyphColour(), selected ? QorColors::accent : QorColors::fg45);
    EXPECT_EQ(r->ratioColour(), selected ? QorColors::accent : QorColors::fg30);
    EXPECT_EQ(r->width(), 216);
  }
  QTest::mouseClick(chip, Qt::LeftButton);  // a second click closes it
  EXPECT_FALSE(chip->isPresented());
}

TEST_F(RatioChipTest, EachChoiceIsOneUndoStepEvenForTheSameRatio) {
  const struct {
    const char* name;
    CanvasRatio choice;
    QString chip;
  } cases[] = {
      {"square", CanvasRatio::square, "1:1"},
      {"square again: a step that changes nothing", CanvasRatio::square, "1:1"},
      {"classic", CanvasRatio::classic, "4:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype steps = store.undoStack().size();
    const qint64 revision = store.revision();
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isPresented());
    RatioRow* chosen = row(c.choice);
    ASSERT_NE(chosen, nullptr);
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_FALSE(chip->isPresented());
    EXPECT_EQ(store.state().ratio, c.choice);
    EXPECT_EQ(store.undoStack().size(), steps + 1);
    EXPECT_EQ(store.revision(), revision + 1);
    EXPECT_EQ(chip->labelText(), c.chip);
  }
  // Undo walks back through each step; the chip follows.
  store.undo();
  EXPECT_EQ(chip->labelText(), QStringLiteral("1:1"));
  store.undo();
  EXPECT_EQ(chip->labelText(), QStringLiteral("1:1"));
  store.undo();
  EXPECT_EQ(chip->labelText(), QStringLiteral("16:9"));
  store.redo();
  EXPECT_EQ(chip->labelText(), QStringLiteral("1:1"));
}

TEST_F(RatioChipTest, GlyphOutlinesKeepTheLongSideAtThirteenPoints) {
  const struct {
    CanvasRatio ratio;
    QSizeF size;
  } cases[] = {
      {CanvasRatio::wide, {13, 7.3125}},
      {CanvasRatio::vertical, {7.3125, 13}},
      {CanvasRatio::square, {13, 13}},
      {CanvasRatio::classic, {13, 9.75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(canvasRatioRawValue(c.ratio).toStdString());
    const QSizeF size = RatioGlyph::outlineSize(c.ratio);
    EXPECT_DOUBLE_EQ(size.width(), c.size.width());
    EXPECT_DOUBLE_EQ(size.height(), c.size.height());
  }
  EXPECT_EQ(RatioTexts::of(CanvasRatio::vertical).detail,
            QStringLiteral("Reels, TikTok \u00B7 1080\u00D71920"));
}

}  // namespace
