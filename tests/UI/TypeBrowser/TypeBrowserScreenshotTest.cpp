// Screenshots of the font browser and the text-style picker, saved as
// <build>/tests/screenshots/font-browser.png, font-browser-serif.png and
// text-style-picker.png
// (scripts/screenshot-type.sh runs them on a virtual X screen).
#include "Design/QorColors.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/UserDefaults.h"
#include "UI/TypeBrowser/CategoryChip.h"
#include "UI/TypeBrowser/FontBrowser.h"
#include "UI/TypeBrowser/TextStylePicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString shotPath(const QString& name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder + u'/' + name;
}

TEST(TypeBrowserScreenshot, FontBrowserAndStylePicker) {
  UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, false);
  FontBrowser browser(QStringLiteral("DejaVu Serif"), [](const QString&) {});
  browser.show();
  QTest::qWait(200);
  EXPECT_TRUE(browser.grab().save(shotPath(QStringLiteral("font-browser.png"))));
  QTest::keyClicks(&browser.searchField(), QStringLiteral("serif"));
  QTest::mouseClick(browser.chips().at(3), Qt::LeftButton);
  QTest::qWait(100);
  EXPECT_TRUE(browser.grab().save(shotPath(QStringLiteral("font-browser-serif.png"))));

  QWidget sheet;
  sheet.setAutoFillBackground(true);
  QPalette palette = sheet.palette();
  palette.setColor(QPalette::Window, QorColors::bgSoft);
  sheet.setPalette(palette);
  sheet.resize(340, 1100);
  auto* picker = new TextStylePicker([](const QString&) {}, QStringLiteral("clean-title"), &sheet);
  picker->setGeometry(14, 14, 312, 1072);
  sheet.show();
  QTest::qWait(200);
  EXPECT_TRUE(sheet.grab().save(shotPath(QStringLiteral("text-style-picker.png"))));
  UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, true);
}

}  // namespace
