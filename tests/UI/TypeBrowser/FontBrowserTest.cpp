// The font browser driven with mouse and keys: search, chips, picking an
// installed family at once and a catalogue family after its install, a
// failed install that picks nothing, and preview downloads that follow
// their setting.
#include "Engine/Typography/FontFixtures.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "UI/TypeBrowser/CategoryChip.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using FontFixtures::family;

class FontBrowserTest : public ::testing::Test {
 protected:
  const FontFixtures::FreshFontsFolder fonts;
  void SetUp() override {
    service.useAsFontService();
    FontFixtures::useCatalog({family("Vellum Serif", {400, 700}, false, "Serif"),
                              family("Missing Face", {400, 700}, false, "Serif"),
                              family("Preview Face", {400, 700}, false, "Display"),
                              family("Inter", {400, 700}, false, "Sans Serif")});
    FontFixtures::serveFonts(service,
                             {{"VellumSerif-400", FontFixtures::vellum("DejaVuSerif.ttf")},
                              {"VellumSerif-700", FontFixtures::vellum("DejaVuSerif-Bold.ttf")}});
    UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, false);
  }
  void TearDown() override {
    browser.reset();
    UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, true);
  }
  void open(std::optional<QString> current = std::nullopt) {
    browser = std::make_unique<FontBrowser>(current, [this](const QString& f) { picks << f; });
    browser->show();
  }
  void clickRow(const QString& name) {
    const qsizetype i = std::find_if(browser->rows().begin(), browser->rows().end(),
                                     [&](const auto& r) { return r.name == name; }) -
                        browser->rows().begin();
    ASSERT_LT(i, browser->rows().size()) << name.toStdString();
    QListView& list = browser->list();
    const QModelIndex index = list.model()->index(int(i), 0);
    list.scrollTo(index);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
  }
  int fileRequests() const {
    int n = 0;
    for (const auto& r : service.requests())
      if (r.path.startsWith(QLatin1String("/files/"))) ++n;
    return n;
  }
  void search(const QString& text) {
    browser->searchField().clear();
    QTest::keyClicks(&browser->searchField(), text);
  }

  StandInBackend service;
  std::unique_ptr<FontBrowser> browser;
  QStringList picks;
};

TEST_F(FontBrowserTest, SearchAndChipsNarrowTheList) {
  open();
  EXPECT_EQ(browser->rows().first().name, FontBrowserResults::fontPack().first());
  // "Inter" is both in the pack and in the catalogue: listed once, as installed.
  EXPECT_EQ(std::count_if(browser->rows().begin(), browser->rows().end(),
                          [](const auto& r) { return r.name == "Inter"; }),
            1);
  search(" VELLUM ");
  ASSERT_EQ(browser->rows().size(), 1);
  EXPECT_EQ(browser->rows().first().name, "Vellum Serif");
  search("");
  CategoryChip* serif = browser->chips().at(3);
  ASSERT_EQ(serif->text(), "serif");
  QTest::mouseClick(serif, Qt::LeftButton);
  EXPECT_TRUE(serif->isSelected());
  EXPECT_FALSE(browser->chips().first()->isSelected());
  QStringList listed;
  for (const auto& r : browser->rows()) listed << r.name;
  EXPECT_EQ(listed, (QStringList{"Vellum Serif", "Missing Face"}));
  QTest::mouseClick(serif, Qt::LeftButton);  // a second click resets it
  EXPECT_FALSE(browser->category());
  EXPECT_TRUE(browser->chips().first()->isSelected());
  EXPECT_GT(browser->rows().size(), 3);
}

TEST_F(FontBrowserTest, AnInstalledFamilyIsPickedAtOnce) {
  open();
  clickRow("Inter");
  EXPECT_EQ(picks, QStringList{"Inter"});
  EXPECT_EQ(fileRequests(), 0);
}

TEST_F(FontBrowserTest, ACatalogueFamilyIsPickedOnceAfterItsInstall) {
  open(QStringLiteral("Vellum Serif"));
  search("vellum");
  clickRow("Vellum Serif");
  EXPECT_EQ(browser->rowState().installing, "Vellum Serif");  // the spinner shows
  EXPECT_TRUE(picks.isEmpty());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !picks.isEmpty(); }));
  QTest::qWait(50);
  EXPECT_EQ(picks, QStringList{"Vellum Serif"});
  EXPECT_TRUE(browser->rowState().installing.isEmpty());
  EXPECT_TRUE(browser->rowState().ready.contains("Vellum Serif"));
  EXPECT_TRUE(QorFonts::isAvailable("Vellum Serif"));
  EXPECT_EQ(fileRequests(), 2);
}

TEST_F(FontBrowserTest, AFailedInstallPicksNothingAndShowsItsError) {
  open();
  search("missing");
  clickRow("Missing Face");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rowState().installing.isEmpty(); }));
  QTest::qWait(50);
  EXPECT_TRUE(picks.isEmpty());
  const QString error = browser->rowState().errors.value("Missing Face");
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(FontBrowserTest, PreviewDownloadsFollowTheirSetting) {
  const auto asked = [this] {
    int n = 0;
    for (const auto& r : service.requests())
      if (r.query.contains(QLatin1String("Preview+Face"))) ++n;
    return n;
  };
  open();
  search("preview");
  QTest::qWait(400);  // past the readiness timer
  EXPECT_EQ(asked(), 0);
  EXPECT_FALSE(browser->rowState().ready.contains("Preview Face"));
  EXPECT_EQ(browser->delegate().previewFont(browser->rows().first()).families().value(0),
            QApplication::font().family());

  UserDefaults::standard().setBool(FontBrowser::kPreviewDownloadsKey, true);
  search("previe");
  // The service does not have it: the attempt fails, and the row is ready all the same.
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return browser->rowState().ready.contains("Preview Face"); }));
  EXPECT_GE(asked(), 1);
  EXPECT_TRUE(picks.isEmpty());  // a preview download picks nothing
  EXPECT_EQ(browser->delegate().previewFont(browser->rows().first()).families().value(0),
            "Preview Face");
}

}  // namespace
