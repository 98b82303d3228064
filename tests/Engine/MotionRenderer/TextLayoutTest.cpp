// Fonts and text layout of the motion renderer: the requested size, the
// auto-fit passes, the wrap width, line spacing, weights, axes, the karaoke
// word, the line count, and where the lines and their ink lie.

#include "Engine/MotionRenderer/TextLayout.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace MotionRenderer;

const QSizeF kHD(1920, 1080);

MotionLayer titled(const QString& text, double sizeRel = 0.1) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = text;
  l.sizeRel = sizeRel;
  l.fontName = QStringLiteral("Inter");
  l.fontWeight = QStringLiteral("bold");
  return l;
}

TEST(TextLayout, AsksForSizeRelOfTheHeightAndShrinksWhatOverflows) {
  // 0.1 of 1080 lines is 108 px; a short title fits and keeps it.
  const std::optional<TextMetrics> fits = textMetrics(titled("Title"), kHD);
  ASSERT_TRUE(fits);
  EXPECT_DOUBLE_EQ(fits->requestedFontSize, 108);
  EXPECT_DOUBLE_EQ(fits->fittedFontSize, 108);
  EXPECT_EQ(fits->lines, 1);

  // A word that measures twice the allowed width is rebuilt at 108 × 0.5 ×
  // 0.98 and then fits (the text scales with its size).
  MotionLayer word = titled("Supercalifragilistic");
  word.maxWidthRel = 1;
  const std::optional<TextMetrics> wide = textMetrics(word, kHD);
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->fittedFontSize, 108);
  word.maxWidthRel = wide->widthFrac / 2;
  ASSERT_GT(word.maxWidthRel, 0.15);
  const std::optional<TextMetrics> shrunk = textMetrics(word, kHD);
  ASSERT_TRUE(shrunk);
  EXPECT_NEAR(shrunk->fittedFontSize, 108 * 0.5 * 0.98, 1e-6);
  EXPECT_DOUBLE_EQ(shrunk->requestedFontSize, 108);
  EXPECT_LE(shrunk->widthFrac, word.maxWidthRel);
  EXPECT_EQ(shrunk->lines, 1);

  // A long word on a narrow canvas stops at 8 px, still too wide.
  MotionLayer longWord = titled(QString(60, u'W'));
  const QSizeF narrow(400, 1080);
  const std::optional<TextMetrics> floor = textMetrics(longWord, narrow);
  ASSERT_TRUE(floor);
  EXPECT_DOUBLE_EQ(floor->fittedFontSize, 8);
  EXPECT_GT(floor->widthFrac * 400, 0.15 * 400);

  // A text taller than 0.92 of the frame shrinks too.
  MotionLayer tall = titled("A\nB\nC\nD\nE\nF\nG\nH", 0.2);
  const std::optional<TextMetrics> high = textMetrics(tall, kHD);
  ASSERT_TRUE(high);
  EXPECT_LT(high->fittedFontSize, 216);
  EXPECT_LE(high->heightFrac, 0.92);
}

TEST(TextLayout, WrapsBetweenAThirdOfAFifthAndTheWholeWidth) {
  MotionLayer l = titled("one two three four five six seven eight nine ten eleven twelve", 0.05);
  const auto at = [&](double maxWidthRel) {
    l.maxWidthRel = maxWidthRel;
    return textMetrics(l, kHD).value_or(TextMetrics{});
  };
  EXPECT_EQ(at(0.05), at(0.15));
  EXPECT_EQ(at(3), at(1));
  EXPECT_GT(at(0.15).lines, at(1).lines);
  EXPECT_LE(at(0.15).widthFrac, 0.15);
}

TEST(TextLayout, LineSpacingMultipliesTheBandWithinItsLimits) {
  struct Case {
    const char* name;
    double spacing;
    double multiple;  // of the font's line height, per line
    int lines;
  };
  const Case cases[] = {
      {"1.005 is left alone", 1.005, 1, 2},
      {"5 is held at 3", 5, 3, 6},
      {"0.2 is held at 0.6", 0.2, 0.6, 1},
      {"1.5", 1.5, 1.5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = titled("Top\nBottom");
    l.lineSpacingRel = c.spacing;
    const std::optional<LaidOutText> laid = layoutText(l, kHD, std::nullopt);
    ASSERT_TRUE(laid);
    ASSERT_EQ(laid->lines.size(), 2);
    EXPECT_NEAR(laid->bounds.height(), 2 * laid->lineHeight * c.multiple, 1e-6);
    EXPECT_NEAR(laid->lines.at(1).band.top() - laid->lines.at(0).band.top(),
                laid->lineHeight * c.multiple, 1e-6);
    EXPECT_EQ(laid->metrics.lines, c.lines);
  }
}

// A line 1.5 line heights high (180 px of 120) reports 2 lines; 0.9833 of
// one (118 px of 120) reports 1.
TEST(TextLayout, CountsLinesByRoundingTheHeight) {
  struct Case {
    const char* name;
    double spacing;
    int lines;
  };
  for (const Case& c : {Case{"118 of 120", 118.0 / 120, 1}, Case{"180 of 120", 1.5, 2}}) {
    SCOPED_TRACE(c.name);
    MotionLayer l = titled("One line", 1.0 / 9);
    l.lineSpacingRel = c.spacing;
    const std::optional<TextMetrics> m = textMetrics(l, kHD);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lines, c.lines);
  }
}

// Titles are laid out on the compositor's threads at once; resolving their
// families together crashed in the font database's alias lookup.
TEST(TextLayout, FamiliesResolveOnManyThreadsAtOnce) {
  const QStringList names{"Inter", "Noto Sans", "No Such Family", "DejaVu Sans Bold"};
  QList<QString> expected;
  for (const QString& n : names) expected << resolvedFont(n, "bold", false, 40, {}).font.family();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const int k = i % int(names.size());
        if (resolvedFont(names[k], "bold", false, 40, {}).font.family() != expected[k]) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TextLayout, WeightNamesAndFamilies) {
  struct Case {
    const char* name;
    QFont::Weight weight;
  };
  const Case cases[] = {
      {"thin", QFont::Thin},      {"light", QFont::Light},       {"regular", QFont::Normal},
      {"medium", QFont::Medium},  {"semibold", QFont::DemiBold}, {"bold", QFont::Bold},
      {"Bold", QFont::Bold},      {"heavy", QFont::ExtraBold},   {"BLACK", QFont::Black},
      {"ultra", QFont::DemiBold}, {"", QFont::DemiBold}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fontWeight(c.name), c.weight);
  }
  const QString inter = QStringLiteral("Inter");
  EXPECT_EQ(resolvedFont(inter, "Bold", false, 50, std::nullopt).font,
            resolvedFont(inter, "bold", false, 50, std::nullopt).font);
  const ResolvedFont f = resolvedFont(inter, "bold", true, 50, std::nullopt);
  EXPECT_EQ(f.font.family(), inter);
  EXPECT_EQ(f.font.weight(), QFont::Bold);
  EXPECT_TRUE(f.font.italic());
  EXPECT_DOUBLE_EQ(f.size, 50);
  // A family that is not installed draws in the default family; a full
  // face name finds its family.
  const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(resolvedFont(QStringLiteral("No Such Family 4711"), "bold", false, 50, std::nullopt)
                .font.family(),
            fallback);
  EXPECT_EQ(resolvedFont(std::nullopt, "bold", false, 50, std::nullopt).font.family(), fallback);
  const ResolvedFont named =
      resolvedFont(QStringLiteral("DejaVu Sans Bold"), "light", false, 50, std::nullopt);
  EXPECT_EQ(named.font.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(named.font.weight(), QFont::Bold);
  MotionLayer missing = titled("Still drawn");
  missing.fontName = QStringLiteral("No Such Family 4711");
  EXPECT_TRUE(textMetrics(missing, kHD));
}

TEST(TextLayout, AxesOfFourBytesBecomeVariationEntries) {
  const QMap<quint32, double> entries =
      variationEntries(QMap<QString, double>{{"wght", 650}, {"slnt", -10}, {"width", 90}});
  const QMap<quint32, double> want{{0x77676874u, 650}, {0x736c6e74u, -10}};
  EXPECT_EQ(entries, want);
  EXPECT_TRUE(variationEntries(std::nullopt).isEmpty());
  EXPECT_TRUE(variationEntries(QMap<QString, double>{{"wgt", 1}, {"", 2}}).isEmpty());

  // Inter's variable face takes the weight axis; a family without one
  // stays on the static faces.
  const QMap<QString, double> heavy{{"wght", 800}};
  const ResolvedFont variable = resolvedFont(QStringLiteral("Inter"), "bold", false, 80, heavy);
  ASSERT_TRUE(variable.variable);
  EXPECT_EQ(variable.variable->coordinates().value("wght"), 800);
  EXPECT_FALSE(resolvedFont(QStringLiteral("DejaVu Sans"), "bold", false, 80, heavy).variable);
  EXPECT_FALSE(
      resolvedFont(QStringLiteral("Inter"), "bold", false, 80, QMap<QString, double>{{"XXXX", 1}})
          .variable);
  // The weight name sets the weight axis unless the axes do.
  const ResolvedFont slanted = resolvedFont(QStringLiteral("Inter"), "light", false, 80,
                                            QMap<QString, double>{{"opsz", 32}});
  if (slanted.variable) {
    EXPECT_EQ(slanted.variable->coordinates().value("wght"), 300);
  }
}

TEST(TextLayout, TheVariablePathWrapsAndWeighsLikeQtsPath) {
  MotionLayer l = titled("Variable type wraps at word boundaries like the static path", 0.06);
  l.maxWidthRel = 0.4;
  const std::optional<LaidOutText> statics = layoutText(l, kHD, std::nullopt);
  l.fontAxes = QMap<QString, double>{{"wght", 700}};
  const std::optional<LaidOutText> variable = layoutText(l, kHD, std::nullopt);
  ASSERT_TRUE(statics && variable);
  ASSERT_TRUE(variable->font.variable);
  ASSERT_EQ(variable->lines.size(), statics->lines.size());
  for (int i = 0; i < statics->lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(variable->lines.at(i).start, statics->lines.at(i).start);
    EXPECT_NEAR(variable->lines.at(i).width, statics->lines.at(i).width, 3);
  }
  EXPECT_NEAR(variable->bounds.height(), statics->bounds.height(), 2);
  const QRectF a = statics->outline().boundingRect();
  const QRectF b = variable->outline().boundingRect();
  EXPECT_NEAR(a.left(), b.left(), 3);
  EXPECT_NEAR(a.right(), b.right(), 3);
  EXPECT_NEAR(a.top(), b.top(), 3);
  EXPECT_NEAR(a.bottom(), b.bottom(), 3);
}

TEST(TextLayout, KaraokeHighlightsTheWordInOrderOfOccurrence) {
  MotionLayer l = titled("go go go");
  l.words = QList<MotionLayer::KaraokeWord>{{"go", 0, 1}, {"go", 1, 2}, {"go", 2, 3}};
  struct Case {
    const char* name;
    std::optional<int> word;
    std::optional<std::pair<int, int>> range;
  };
  const Case cases[] = {{"second occurrence", 1, std::make_pair(3, 2)},
                        {"third", 2, std::make_pair(6, 2)},
                        {"no word", std::nullopt, std::nullopt},
                        {"beyond the words", 3, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<LaidOutText> laid = layoutText(l, kHD, c.word);
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->highlight, c.range);
    if (c.range) {
      EXPECT_EQ(laid->highlightColour, QColor(0xA8, 0xC1, 0x52));
    }
  }
  // A word that is not in the text drops the highlight; upper-cased text
  // is searched with upper-cased words; an unreadable colour drops it too.
  MotionLayer missing = l;
  missing.words = QList<MotionLayer::KaraokeWord>{{"go", 0, 1}, {"stop", 1, 2}};
  EXPECT_FALSE(layoutText(missing, kHD, 1)->highlight);
  MotionLayer upper = l;
  upper.uppercase = true;
  EXPECT_EQ(layoutText(upper, kHD, 1)->text, QStringLiteral("GO GO GO"));
  EXPECT_EQ(layoutText(upper, kHD, 1)->highlight, std::make_pair(3, 2));
  MotionLayer unreadable = l;
  unreadable.karaokeColorHex = QStringLiteral("green");
  EXPECT_FALSE(layoutText(unreadable, kHD, 1)->highlight);
}

TEST(TextLayout, NoTextNoLayout) {
  MotionLayer l = titled("");
  EXPECT_FALSE(layoutText(l, kHD, std::nullopt));
  EXPECT_FALSE(textMetrics(l, kHD));
  l.text.reset();
  EXPECT_FALSE(textMetrics(l, kHD));
  MotionLayer zero = titled("Zero", 0);
  EXPECT_FALSE(textMetrics(zero, kHD));
  MotionLayer nan = titled("NaN", std::nan(""));
  EXPECT_FALSE(textMetrics(nan, kHD));
}

// Lines are aligned across the painter's inner width, and the ink sits
// where the carets say.
TEST(TextLayout, AlignsLinesAndPlacesTheirInk) {
  for (const char* alignment : {"left", "center", "right"}) {
    SCOPED_TRACE(alignment);
    MotionLayer l = titled("Wide line here\nNarrow");
    l.alignment = alignment;
    const std::optional<LaidOutText> laid = layoutText(l, kHD, std::nullopt);
    ASSERT_TRUE(laid);
    ASSERT_EQ(laid->lines.size(), 2);
    const LaidOutLine& narrow = laid->lines.at(1);
    const double w = laid->alignWidth();
    const double want = QByteArray(alignment) == "left"    ? 0
                        : QByteArray(alignment) == "right" ? w - narrow.width
                                                           : (w - narrow.width) / 2;
    EXPECT_NEAR(narrow.left, want, 1e-9);
    EXPECT_NEAR(laid->caretX(1, narrow.start), narrow.left, 0.5);
    const QRectF ink = laid->outline(narrow.start, narrow.length).boundingRect();
    EXPECT_NEAR(ink.left(), narrow.left, 12);  // the side bearing of "N"
    EXPECT_NEAR(ink.right(), narrow.left + narrow.width, 12);
    EXPECT_LT(ink.bottom(), narrow.band.bottom());
    EXPECT_GT(ink.top(), narrow.band.top());
    EXPECT_NEAR(ink.bottom(), narrow.baseline, 2);  // no descenders, the o's overshoot
  }
}

}  // namespace
