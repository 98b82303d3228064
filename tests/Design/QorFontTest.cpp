#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"

#include "Design/QorColors.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

namespace {

TEST(QorFont, RampResolvesToInstalledFontsAtItsSizes) {
  const struct {
    const char* name;
    QFont font;
    int pixelSize;
    QFont::Weight weight;
    QorFont::Design design;
  } cases[] = {
      {"display", QorFont::qorDisplay(), 26, QFont::Light, QorFont::Design::serif},
      {"body", QorFont::qorBody(), 13, QFont::Normal, QorFont::Design::standard},
      {"body emphasis", QorFont::qorBodyEmphasis(), 13, QFont::Medium, QorFont::Design::standard},
      {"caption", QorFont::qorCaption(), 11, QFont::Normal, QorFont::Design::standard},
      {"mono", QorFont::qorMono(), 11, QFont::Medium, QorFont::Design::monospaced},
      {"micro", QorFont::qorMicro(), 9, QFont::Medium, QorFont::Design::monospaced},
  };
  const QStringList installed = QFontDatabase::families();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
    EXPECT_EQ(c.font.weight(), c.weight);
    // The font drawn is the first of the design's families that is installed.
    const QStringList families = QorFont::families(c.design);
    const auto first = std::find_if(families.begin(), families.end(),
                                    [&](const QString& f) { return installed.contains(f); });
    if (first == families.end()) continue;  // none installed: the matcher's choice
    EXPECT_EQ(QFontInfo(c.font).family(), *first);
    EXPECT_EQ(QFontInfo(c.font).fixedPitch(), c.design == QorFont::Design::monospaced);
  }
}

TEST(QorFont, AMissingFamilyFallsBackToAnInstalledOne) {
  QFont font = QorFont::qorBody();
  font.setFamilies({QStringLiteral("No Such Family 7f3a"), QStringLiteral("DejaVu Sans")});
  const QFontInfo info(font);
  EXPECT_FALSE(info.family().isEmpty());
  EXPECT_NE(info.family(), QStringLiteral("No Such Family 7f3a"));
}

// What a label draws, on black.
QImage drawn(QLabel& label) {
  label.setAutoFillBackground(true);
  QPalette p = label.palette();
  p.setColor(QPalette::Window, Qt::black);
  label.setPalette(p);
  label.resize(160, 20);
  return label.grab().toImage();
}

TEST(QorEyebrowModifier, ShowsItsTextInLowerCaseFaintMicroMono) {
  QLabel eyebrow(QStringLiteral("Export Folder"));
  QorEyebrowModifier::apply(eyebrow);
  EXPECT_EQ(eyebrow.text(), QStringLiteral("Export Folder"));  // the text itself is kept
  EXPECT_EQ(eyebrow.font().pixelSize(), 9);
  EXPECT_TRUE(QFontInfo(eyebrow.font()).fixedPitch());
  EXPECT_EQ(eyebrow.palette().color(QPalette::WindowText), QorColors::fg30);

  // Drawn exactly as the same words written in lower case.
  QLabel lower(QStringLiteral("export folder"));
  QorEyebrowModifier::apply(lower);
  QLabel upper(QStringLiteral("Export Folder"));
  QorEyebrowModifier::apply(upper);
  const QImage a = drawn(lower);
  const QImage b = drawn(upper);
  EXPECT_EQ(a, b);

  // Faint: no drawn pixel is brighter than white at 0.3 over black.
  int brightest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) brightest = std::max(brightest, qGray(a.pixel(x, y)));
  EXPECT_GT(brightest, 20);
  EXPECT_LE(brightest, qRound(255 * 0.3) + 1);
}

}  // namespace
