// The colour row's hex field (normalisation, reverts, focus), swatches,
// the free-text field's commits, and the choice list.

#include "UI/Inspector/ContentTextField.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/QorColorRow.h"
#include "UI/Inspector/QorDropdown.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(HexNormalisation, CommitsTheUpperCaseFormWithAHashOrNothing) {
  const struct {
    const char* typed;
    std::optional<QString> committed;
  } cases[] = {
      {"a8c152", QStringLiteral("#A8C152")},
      {"#a8c152", QStringLiteral("#A8C152")},
      {" \t#A8c152\t ", QStringLiteral("#A8C152")},
      {"zzz", std::nullopt},
      {"#12345", std::nullopt},
      {"1234567", std::nullopt},
      {"#12345G", std::nullopt},
      {"", std::nullopt},
      {"#+12345", std::nullopt},  // a sign is not a digit
      {"12 3456", std::nullopt},
      {"123456\n", std::nullopt},  // line breaks are not trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(QorColorRow::normalizedHex(QString::fromLatin1(c.typed)), c.committed);
  }
}

struct ColorRowTest : ::testing::Test {
  QWidget window;
  QorColorRow* row = nullptr;
  QLineEdit* other = nullptr;
  QStringList changes;

  void SetUp() override {
    row = new QorColorRow(QStringLiteral("#f1ece5"), &window);
    other = new QLineEdit(&window);
    other->move(0, 100);
    window.resize(300, 140);
    QObject::connect(row, &QorColorRow::changed, [this](const QString& h) { changes.append(h); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  void type(const QString& text) {
    row->field()->setFocus();
    row->field()->selectAll();
    QTest::keyClicks(row->field(), text);
  }
};

TEST_F(ColorRowTest, ReturnCommitsNormalisedOrRevertsToTheCurrentColour) {
  EXPECT_EQ(row->draft(), QStringLiteral("#F1ECE5"));
  EXPECT_TRUE(row->swatches().at(0)->isSelected());  // case-insensitive match

  type(QStringLiteral("a8c152"));
  QTest::keyClick(row->field(), Qt::Key_Return);
  EXPECT_EQ(changes, QStringList{QStringLiteral("#A8C152")});
  EXPECT_EQ(row->draft(), QStringLiteral("#A8C152"));

  type(QStringLiteral("xyz"));
  QTest::keyClick(row->field(), Qt::Key_Return);
  EXPECT_EQ(changes.size(), 1);
  EXPECT_EQ(row->draft(), QStringLiteral("#F1ECE5"));  // the caller still holds this
}

TEST_F(ColorRowTest, FocusKeepsTypedTextAgainstOutsideChanges) {
  type(QStringLiteral("12"));
  // Leaving neither commits nor reverts.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(row->draft(), QStringLiteral("12"));
  EXPECT_TRUE(changes.isEmpty());

  // While focused, an outside change (an undo) leaves the typing alone.
  type(QStringLiteral("7b9a"));
  row->setHex(QStringLiteral("#0a0a0a"));
  EXPECT_EQ(row->draft(), QStringLiteral("7b9a"));
  EXPECT_TRUE(row->swatches().at(1)->isSelected());
  // Once focus has left, the next change shows.
  other->setFocus();
  QApplication::processEvents();
  row->setHex(QStringLiteral("#ffffff"));
  EXPECT_EQ(row->draft(), QStringLiteral("#FFFFFF"));
}

TEST_F(ColorRowTest, SwatchAppliesAtOnceAndReplacesInvalidText) {
  type(QStringLiteral("nope"));
  QTest::mouseClick(row->swatches().at(4), Qt::LeftButton);
  EXPECT_EQ(changes, QStringList{QStringLiteral("#DC2626")});
  EXPECT_EQ(row->draft(), QStringLiteral("#DC2626"));
}

TEST(ColorRowLook, UnparsableColourDrawsWhiteAndSelectsNoSwatch) {
  QorColorRow row(QStringLiteral("#12"));
  EXPECT_EQ(swatchColor(QStringLiteral("#12")), QColor(Qt::white));
  for (SwatchDot* dot : row.swatches()) EXPECT_FALSE(dot->isSelected());
}

TEST(KnobColorChip, OpensAColourRowThatStaysOpenAfterAChoice) {
  KnobColorChip chip(QStringLiteral("#a8c152"));
  chip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chip));
  EXPECT_EQ(chip.toolTip(), QStringLiteral("#A8C152"));
  QSignalSpy changes(&chip, &KnobColorOpener::changed);
  QTest::mouseClick(&chip, Qt::LeftButton);
  ASSERT_TRUE(chip.isPresented());
  ASSERT_NE(chip.colorRow(), nullptr);
  EXPECT_EQ(chip.colorRow()->draft(), QStringLiteral("#A8C152"));
  QTest::mouseClick(chip.colorRow()->swatches().at(6), Qt::LeftButton);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("#7B9AAB"));
  EXPECT_TRUE(chip.isPresented());
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_FALSE(chip.isPresented());
}

TEST(ContentTextField, CommitsTrimmedTextOnceWhenItDiffers) {
  QWidget window;
  auto* field = new ContentTextField(QStringLiteral("Hello"), &window);
  auto* other = new QLineEdit(&window);
  other->move(0, 120);
  window.resize(240, 160);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSignalSpy commits(field, &ContentTextField::committed);

  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("  word "));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);  // a line break, not a submit
  EXPECT_EQ(commits.size(), 0);
  other->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(commits.size(), 1);
  EXPECT_EQ(commits.at(0).at(0).toString(), QStringLiteral("word"));
  // The caller takes it; leaving again without typing commits nothing.
  field->setText(QStringLiteral("word"));
  field->setFocus();
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(commits.size(), 1);
  // Emptying a non-empty text commits the empty string, on Return.
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(commits.size(), 2);
  EXPECT_EQ(commits.at(1).at(0).toString(), QString());
}

TEST(QorDropdown, PlaceholderRowCarriesTheDotAndChoosingClosesTheList) {
  QWidget window;
  auto* menu = new QorDropdown(std::nullopt, QStringLiteral("Normal"),
                               {QStringLiteral("screen"), QStringLiteral("multiply")}, &window);
  menu->resize(200, menu->sizeHint().height());
  window.resize(240, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QList<std::optional<QString>> chosen;
  QObject::connect(menu, &QorDropdown::selected,
                   [&](std::optional<QString> o) { chosen.append(o); });
  EXPECT_EQ(menu->shownText(), QStringLiteral("Normal"));

  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(menu->isPresented());
  QList<DropdownOption*> rows = menu->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows.at(0)->text(), QStringLiteral("Normal"));
  EXPECT_TRUE(rows.at(0)->isSelected());
  EXPECT_FALSE(rows.at(1)->isSelected());
  QTest::mouseClick(rows.at(0), Qt::LeftButton);
  EXPECT_EQ(chosen, (QList<std::optional<QString>>{std::nullopt}));
  EXPECT_FALSE(menu->isPresented());

  menu->setSelection(QStringLiteral("multiply"));
  QTest::mouseClick(menu, Qt::LeftButton);
  rows = menu->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_FALSE(rows.at(0)->isSelected());
  EXPECT_TRUE(rows.at(2)->isSelected());
  QTest::mouseClick(rows.at(1), Qt::LeftButton);
  EXPECT_EQ(chosen.last(), std::optional<QString>(QStringLiteral("screen")));
  // A second click on the field closes an open list without a choice.
  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(menu->isPresented());
  QTest::mouseClick(menu, Qt::LeftButton);
  EXPECT_EQ(chosen.size(), 2);
}

TEST(QorDropdown, LongListsScrollBelowAFixedPlaceholderRow) {
  QStringList many;
  for (int i = 0; i < 40; ++i) many.append(QStringLiteral("option %1").arg(i));
  QorDropdown menu(std::nullopt, QStringLiteral("None"), many);
  menu.resize(200, 30);
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::mouseClick(&menu, Qt::LeftButton);
  ASSERT_TRUE(menu.isPresented());
  auto* scroll = menu.popup()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->height(), QorDropdown::kMaxScrollHeight);
  EXPECT_GT(scroll->widget()->sizeHint().height(), QorDropdown::kMaxScrollHeight);
  // The placeholder row is outside the scroll area.
  EXPECT_FALSE(scroll->isAncestorOf(menu.rows().at(0)));
  EXPECT_EQ(menu.popup()->width(), QorDropdown::kListWidth);
}

}  // namespace
