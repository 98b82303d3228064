// Variable faces at design coordinates: the file lookup, the axes, ink
// that follows the weight axis, and advances that match Inter's static
// faces at the same weight.

#include "Platform/Text/FontNames.h"
#include "Platform/Text/VariableFont.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>

namespace {

const QString kStaticRegular = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
const QString kStaticBold = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Bold.otf");

std::optional<QString> interVariable() {
  return VariableFont::fileFor(QStringLiteral("Inter"), false);
}

// The widest run of ink across the middle row of glyph `text` drawn from
// its outline at 200 px: the stem width of an "l".
int stemWidth(const VariableFont& font, const QString& text) {
  const QList<VariableFont::Glyph> glyphs = font.shape(text);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const VariableFont::Glyph& g : glyphs)
    path.addPath(font.outline(g.index).translated(g.position));
  const QRectF box = path.boundingRect();
  QImage image(int(std::ceil(box.width())) + 4, int(std::ceil(box.height())) + 4,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(2 - box.left(), 2 - box.top());
  p.fillPath(path, Qt::black);
  p.end();
  const int y = image.height() / 2;
  int best = 0;
  int run = 0;
  for (int x = 0; x < image.width(); ++x) {
    run = qAlpha(image.pixel(x, y)) > 127 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST(VariableFont, FindsTheVariableFaceOfAFamilyOnly) {
  const std::optional<QString> file = interVariable();
  ASSERT_TRUE(file) << "fonts-inter-variable is not installed";
  EXPECT_TRUE(QFileInfo::exists(*file));
  EXPECT_TRUE(file->endsWith(QStringLiteral(".var.ttf"))) << file->toStdString();
  // Families without a variable face, and families not installed.
  EXPECT_FALSE(VariableFont::fileFor(QStringLiteral("DejaVu Sans"), false));
  EXPECT_FALSE(VariableFont::fileFor(QStringLiteral("No Such Family 4711"), false));
  EXPECT_FALSE(VariableFont::fileFor(QString(), false));
}

TEST(VariableFont, OpensOnlyFontsWithAxesAndClampsCoordinates) {
  const std::optional<QString> file = interVariable();
  ASSERT_TRUE(file);
  const auto font = VariableFont::open(*file, 100, {{"wght", 5000}, {"zzzz", 3}});
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->hasAxis("wght"));
  EXPECT_FALSE(font->hasAxis("zzzz"));
  double maximum = 0;
  for (const VariableFont::Axis& a : font->axes())
    if (a.tag == u"wght") maximum = a.maximum;
  EXPECT_EQ(maximum, 900);
  EXPECT_EQ(font->coordinates().value("wght"), 900);  // held to the axis

  struct Case {
    const char* name;
    QString file;
    double size;
  };
  const Case refused[] = {
      {"a static face", kStaticBold, 100},
      {"not a font", QStringLiteral("/etc/hostname"), 100},
      {"a missing file", QStringLiteral("/nonexistent/font.ttf"), 100},
      {"no size", *file, 0},
      {"a size that is not a number", *file, std::nan("")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(VariableFont::open(c.file, c.size, {}));
  }
}

TEST(VariableFont, TheWeightAxisChangesTheInk) {
  const std::optional<QString> file = interVariable();
  ASSERT_TRUE(file);
  const auto light = VariableFont::open(*file, 200, {{"wght", 300}});
  const auto heavy = VariableFont::open(*file, 200, {{"wght", 800}});
  ASSERT_TRUE(light && heavy);
  const int thin = stemWidth(*light, "l");
  const int thick = stemWidth(*heavy, "l");
  std::printf("stem of l at 200 px: wght 300 %d px, wght 800 %d px\n", thin, thick);
  EXPECT_GT(thin, 8);
  EXPECT_GT(thick, thin * 3 / 2);
  // And the advances follow (a heavier face is wider).
  const auto advance = [](const VariableFont& f, const QString& t) {
    double a = 0;
    for (const VariableFont::Glyph& g : f.shape(t)) a += g.advance;
    return a;
  };
  EXPECT_GT(advance(*heavy, "Heading"), advance(*light, "Heading") + 10);
}

// The variable face at the static faces' weights lays text out as they do:
// every glyph's advance within a pixel at 120 px (without pair kerning).
TEST(VariableFont, MatchesTheStaticFacesAtTheirWeights) {
  const std::optional<QString> file = interVariable();
  ASSERT_TRUE(file);
  const QString text = QStringLiteral("Quick brown foxes, 2026!");
  struct Case {
    const char* name;
    QMap<QString, double> axes;
    QString face;
  };
  const Case cases[] = {{"no axes: the default, regular", {}, kStaticRegular},
                        {"wght 700: bold", {{"wght", 700}}, kStaticBold}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto variable = VariableFont::open(*file, 120, c.axes);
    ASSERT_TRUE(variable);
    const QRawFont raw(c.face, 120, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    const QList<quint32> indexes = raw.glyphIndexesForString(text);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
    ASSERT_EQ(advances.size(), text.size());
    // Each glyph alone, so that pair kerning stays out of its advance.
    for (int i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(i);
      const QList<VariableFont::Glyph> shaped = variable->shape(text.mid(i, 1));
      ASSERT_EQ(shaped.size(), 1);
      EXPECT_NEAR(shaped.at(0).advance, advances.at(i).x(), 1.0);
    }
  }
}

TEST(VariableFont, LetterSpacingFollowsEveryCluster) {
  const std::optional<QString> file = interVariable();
  ASSERT_TRUE(file);
  const auto font = VariableFont::open(*file, 100, {});
  ASSERT_TRUE(font);
  const QList<VariableFont::Glyph> plain = font->shape("AVA");
  const QList<VariableFont::Glyph> spaced = font->shape("AVA", 10);
  ASSERT_EQ(plain.size(), 3);
  ASSERT_EQ(spaced.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(spaced.at(i).advance, plain.at(i).advance + 10, 1e-9);
    EXPECT_NEAR(spaced.at(i).position.x(), plain.at(i).position.x() + 10 * i, 1e-9);
    EXPECT_EQ(spaced.at(i).cluster, i);
  }
  const VariableFont::Metrics m = font->metrics();
  EXPECT_GT(m.ascent, 80);
  EXPECT_GT(m.descent, 10);
  EXPECT_GE(m.leading, 0);
}

TEST(FontNames, FindsFacesByFullAndPostScriptName) {
  struct Case {
    const char* name;
    QString query;
    std::optional<FontNames::Face> want;
  };
  const Case cases[] = {
      {"full name", QStringLiteral("DejaVu Sans Bold"),
       FontNames::Face{QStringLiteral("DejaVu Sans"), 700, false}},
      {"PostScript name", QStringLiteral("DejaVuSans-Oblique"),
       FontNames::Face{QStringLiteral("DejaVu Sans"), 400, true}},
      {"a family is not a face name here", QStringLiteral("No Such Face"), std::nullopt},
      {"empty", QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FontNames::Face> got = FontNames::faceNamed(c.query);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->family, c.want->family);
    EXPECT_EQ(got->weight, c.want->weight);
    EXPECT_EQ(got->italic, c.want->italic);
  }
}

}  // namespace
