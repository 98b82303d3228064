// The type and colour cards driven by clicks and keys: the family button
// and its font sheet, the weight list, the text colour's swatches and hex
// field, and the readouts.

#include "TextInspectorFixture.h"

#include "UI/Inspector/TextColorCard.h"
#include "UI/Inspector/TextTypeCard.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

// The font sheet's row of `family`, clicked.
bool clickFamily(FontBrowser& browser, const QString& family) {
  QListView& list = browser.list();
  for (int i = 0; i < list.model()->rowCount(); ++i) {
    const QModelIndex index = list.model()->index(i, 0);
    if (browser.rows().at(i).name != family) continue;
    list.scrollTo(index);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualRect(index).center());
    return true;
  }
  return false;
}

TEST_F(TextFixture, TheFontSheetWritesThePickedFamilyToEveryTarget) {
  MotionClip a = text(), b = text();
  b.spec.layers[0].fontName = QStringLiteral("Noto Serif");
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  TextFontButton& button = *card<TextTypeCard>(QStringLiteral("type")).fontButton();
  EXPECT_EQ(button.shownText(), QStringLiteral("System"));
  EXPECT_EQ(button.shownFont().pixelSize(), 14);

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(inspector->isBrowsingFonts());
  FontBrowser& browser = *inspector->fontBrowser();
  // A family installed on this machine is picked at once.
  browser.searchField().setText(QStringLiteral("DejaVu Sans"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !browser.rows().isEmpty(); }));
  ASSERT_TRUE(clickFamily(browser, QStringLiteral("DejaVu Sans")));
  EXPECT_FALSE(inspector->isBrowsingFonts());
  EXPECT_EQ(firstLayer(a.id).fontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(firstLayer(b.id).fontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(button.shownText(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(button.shownFont().pixelSize(), 15);
  EXPECT_EQ(button.shownFont().families().value(0), QStringLiteral("DejaVu Sans"));

  // Dismissed without a pick: nothing changes.
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(inspector->isBrowsingFonts());
  emit inspector->fontBrowser()->done();
  EXPECT_FALSE(inspector->isBrowsingFonts());
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(TextFixture, TextColourFromASwatchOrTheHexField) {
  MotionClip a = text(), b = text();
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id});
  QorColorRow& row = *card<TextColorCard>(QStringLiteral("color")).colorRow();
  EXPECT_EQ(row.hex(), QStringLiteral("#F1ECE5"));
  QTest::mouseClick(row.swatches().at(4), Qt::LeftButton);  // "#DC2626"
  EXPECT_EQ(firstLayer(b.id).colorHex, QStringLiteral("#DC2626"));
  // The colour already held is still one step.
  QTest::mouseClick(row.swatches().at(4), Qt::LeftButton);
  EXPECT_EQ(undoSteps(), 2);

  QLineEdit& field = *row.field();
  field.setFocus();
  field.selectAll();
  QTest::keyClicks(&field, QStringLiteral(" a8c152"));
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(firstLayer(a.id).colorHex, QStringLiteral("#A8C152"));
  EXPECT_EQ(firstLayer(b.id).colorHex, QStringLiteral("#A8C152"));
  // Not a colour: nothing is written.
  field.selectAll();
  QTest::keyClicks(&field, QStringLiteral("pink"));
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(firstLayer(a.id).colorHex, QStringLiteral("#A8C152"));
  EXPECT_EQ(undoSteps(), 3);
}

TEST_F(TextFixture, ReadoutsOfTheTypeAndColourSliders) {
  const struct {
    const char* name;
    double tracking;
    double opacity;
    double sizeRel;
    QString tracked, opaque, size;
  } cases[] = {
      {"negative tracking", -0.05, 0.655, 0.06, "-0.05", "65%", "64px"},
      {"wide tracking", 0.3, 1, 0.1, "0.30", "100%", "108px"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip a = text();
    a.spec.layers[0].tracking = c.tracking;
    a.spec.layers[0].opacity = c.opacity;
    a.spec.layers[0].sizeRel = c.sizeRel;
    ProjectState doc;
    doc.motions = {a};
    open(doc, {a.id});
    auto& type = card<TextTypeCard>(QStringLiteral("type"));
    EXPECT_EQ(type.trackingRow()->valueText(), c.tracked);
    EXPECT_EQ(type.sizeRow()->valueText(), c.size);
    EXPECT_EQ(card<TextColorCard>(QStringLiteral("color")).opacityRow()->valueText(), c.opaque);
  }
}

}  // namespace
