// list_fonts, search_fonts, use_font and match_font against a catalogue
// written for the test and a stand-in font service; lettering drawn in a
// Debian font is matched back to it.

#include "Agent/Executor/Tools/Text/FontTools.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include "Engine/Typography/FontFixtures.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

namespace {

using namespace tooltest;
using FontFixtures::family;

QJsonObject err(const QString& text) { return QJsonObject{{"error", text}}; }

QorFonts::Family measured(const QString& name, std::optional<double> width,
                          const QString& category = QStringLiteral("Sans Serif")) {
  QorFonts::Family f = family(name, {400, 700}, false, category);
  f.width = width;
  return f;
}

struct FontToolsTest : ::testing::Test {
  const FontFixtures::FreshFontsFolder fonts;
  Harness h;
  StandInBackend service;
  void SetUp() override { service.useAsFontService(); }
};

TEST_F(FontToolsTest, TheHousePicksComeFirstAndTheMachinesFontsOnce) {
  const QJsonObject r = h.run("list_fonts");
  const QJsonArray picks = r.value("qorFonts").toArray();
  ASSERT_EQ(picks.size(), 11);
  EXPECT_EQ(picks[0].toObject(), (QJsonObject{{"family", "Anton"},
                                              {"character",
                                               "condensed impact caps \u2014 the "
                                               "vlog title"}}));
  EXPECT_EQ(picks[10].toObject().value("family").toString(), "Permanent Marker");
  QStringList system;
  for (const QJsonValue& v : r.value("systemFonts").toArray()) system.append(v.toString());
  ASSERT_FALSE(system.isEmpty());
  EXPECT_TRUE(system.contains("DejaVu Sans"));
  QStringList sorted = system;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(system, sorted) << "code-point order, each family once";
  for (const FontTools::ShippedFont& f : FontTools::shippedFonts())
    EXPECT_FALSE(system.contains(f.family)) << f.family.toStdString();
}

TEST_F(FontToolsTest, SearchFiltersInCatalogueOrderAndCountsEverySurvivor) {
  QList<QorFonts::Family> catalog{
      measured("Narrow Grotesk", 3),
      measured("Plain Sans", std::nullopt),
      measured("Hyphen Sans", 5, "Sans-Serif"),
      measured("Space Mono", 5, "Monospace"),
      measured("Courier Code", 5, "Monospace"),
  };
  QorFonts::Family variable = measured("Flex Sans", 6, "SANS SERIF");
  variable.axes = {{"wght", 100, 900}};
  variable.thickness = 8;
  catalog.append(variable);
  for (int i = 0; i < 60; ++i)
    catalog.append(measured(QStringLiteral("Filler %1").arg(i), 5, "Display"));
  FontFixtures::useCatalog(catalog);

  const auto families = [&](const QJsonObject& input) {
    QStringList out;
    for (const QJsonValue& v : h.run("search_fonts", input).value("fonts").toArray())
      out.append(v.toObject().value("family").toString());
    return out;
  };
  EXPECT_EQ(families({{"category", "sans-serif"}}),
            (QStringList{"Narrow Grotesk", "Plain Sans", "Flex Sans"}));
  EXPECT_EQ(families({{"category", "sans-serif"}, {"widthMax", 4}}), QStringList{"Narrow Grotesk"});
  EXPECT_EQ(families({{"category", "sans-serif"}, {"widthMin", 5}}),
            (QStringList{"Plain Sans", "Flex Sans"}));
  EXPECT_EQ(families({{"query", "MONO"}}), QStringList{"Space Mono"});
  EXPECT_EQ(families({{"category", "sans serif"}, {"variableOnly", "yes"}}).size(), 3);
  EXPECT_EQ(families({{"variableOnly", true}}), QStringList{"Flex Sans"});
  EXPECT_EQ(families({{"thicknessMin", 7}}), QStringList{"Flex Sans"});

  const QJsonObject one = h.run("search_fonts", {{"limit", 0}});
  EXPECT_EQ(one.value("fonts").toArray().size(), 1);
  EXPECT_EQ(one.value("matched").toInt(), 66);
  EXPECT_EQ(h.run("search_fonts", {{"limit", 500}}).value("fonts").toArray().size(), 50);
  EXPECT_EQ(h.run("search_fonts", {}).value("fonts").toArray().size(), 20);
  const QJsonObject row =
      h.run("search_fonts", {{"query", "flex"}}).value("fonts").toArray()[0].toObject();
  EXPECT_EQ(row.value("axes").toArray()[0].toObject(),
            (QJsonObject{{"tag", "wght"}, {"min", 100}, {"max", 900}}));
  EXPECT_EQ(row.value("installed"), QJsonValue(false));
  EXPECT_FALSE(h.run("search_fonts", {{"query", "plain"}})
                   .value("fonts")
                   .toArray()[0]
                   .toObject()
                   .contains("width"));
}

TEST_F(FontToolsTest, UseFontInstallsFromTheServiceAndNamesItAsCatalogued) {
  FontFixtures::useCatalog({family("Vellum Sans", {400, 700}), family("Vellum Serif", {400})});
  FontFixtures::serveFonts(service,
                           {{"VellumSans-400", FontFixtures::vellum("DejaVuSans.ttf")},
                            {"VellumSans-700", FontFixtures::vellum("DejaVuSans-Bold.ttf")}});
  EXPECT_EQ(h.run("use_font", {{"family", ""}}),
            err("family required (find one with search_fonts)"));
  EXPECT_EQ(h.run("use_font", {{"family", 7}}),
            err("family required (find one with search_fonts)"));
  EXPECT_TRUE(service.requests().isEmpty()) << "nothing is fetched for a refused family";

  const QJsonObject r = h.run("use_font", {{"family", "vellum sans"}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(r.value("family").toString(), "Vellum Sans");
  EXPECT_EQ(r.value("weights").toArray(), (QJsonArray{400, 700}));
  EXPECT_EQ(r.value("note").toString(),
            "Registered. Use \"Vellum Sans\" as font/fontName anywhere; pick fontWeight to match "
            "a downloaded weight (400 regular, 700 bold).");
  EXPECT_TRUE(QorFonts::isAvailable("Vellum Sans"));
  EXPECT_EQ(h.run("use_font", {{"family", "Vellum Sans"}, {"weights", QJsonArray{}}})
                .value("weights")
                .toArray(),
            QJsonArray{400});
  // Weights far past any font's are the nearest catalogued ones; text is skipped.
  EXPECT_EQ(h.run("use_font", {{"family", "Vellum Sans"},
                               {"weights", QJsonArray{1e300, -1e300, "bold", 699.9}}})
                .value("weights")
                .toArray(),
            (QJsonArray{400, 700}));

  EXPECT_EQ(h.run("use_font", {{"family", "Vellux"}}),
            err("'Vellux' is not in the Google Fonts catalog. Closest matches: Vellum Sans, "
                "Vellum Serif."));
}

TEST(FontMatchRegion, FractionsBecomePixelsInsideTheImage) {
  const QSize frame(1920, 1080);
  EXPECT_EQ(std::get<QRect>(FontTools::regionRect("0.1,0.7,0.8,0.2", frame)),
            QRect(192, 756, 1536, 216));
  EXPECT_EQ(std::get<QRect>(FontTools::regionRect(" 0.9, 0 ,0.5,1,", frame)),
            QRect(1728, 0, 192, 1080));
  EXPECT_EQ(std::get<QString>(FontTools::regionRect("0.1,0.7,0.8", frame)),
            "region must be x,y,w,h in 0-1 fractions");
  // Pieces that are no number are dropped before counting.
  EXPECT_EQ(std::get<QRect>(FontTools::regionRect("0.1,a,0.7,0.8,0.2", frame)),
            QRect(192, 756, 1536, 216));
  EXPECT_EQ(std::get<QString>(FontTools::regionRect("2,2,0.5,0.5", frame)),
            "region is outside the frame");
  // "nan" and "inf" read as numbers but are no fractions; huge fractions
  // are cut to the image like any other.
  EXPECT_EQ(std::get<QString>(FontTools::regionRect("nan,0,1,1", frame)),
            "region must be x,y,w,h in 0-1 fractions");
  EXPECT_EQ(std::get<QString>(FontTools::regionRect("0,0,inf,1", frame)),
            "region must be x,y,w,h in 0-1 fractions");
  EXPECT_EQ(std::get<QRect>(FontTools::regionRect("-1e300,0.5,2e300,1e300", frame)),
            QRect(0, 540, 1920, 540));
  EXPECT_EQ(std::get<QString>(FontTools::regionRect("1e300,0,1,1", frame)),
            "region is outside the frame");
  EXPECT_EQ(FontTools::verdict(0.7), "match");
  EXPECT_EQ(FontTools::verdict(0.45), "genre");
  EXPECT_EQ(FontTools::verdict(0.4499), "guess");
}

// A line of lettering drawn in DejaVu Serif Bold, saved in the references
// folder where reference analysis leaves its specimens.
QString specimen(const QString& name, const QString& text, QSize size = {1400, 300}) {
  const int id = QFontDatabase::addApplicationFont(FontFixtures::dejavu("DejaVuSerif-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPixelSize(110);
  font.setBold(true);
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(24, 26, 32));
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(245, 240, 230));
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  p.end();
  const QString folder = AppPaths::dataRoot() + "/references/type-specimens";
  QDir().mkpath(folder);
  const QString path = folder + u'/' + name;
  image.save(path);
  return path;
}

TEST_F(FontToolsTest, LetteringIsMatchedBackToItsFace) {
  FontFixtures::useCatalog({family("DejaVu Sans", {400, 700}),
                            family("DejaVu Serif", {400, 700}, false, "Serif"),
                            family("DejaVu Sans Mono", {400, 700}, false, "Monospace")});
  const QString path = specimen("harbour.png", "Harbour Lights");
  const QJsonObject r = h.run("match_font", {{"specimenPath", path}, {"limit", 3}});
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(r.value("source").toString(), "harbour.png");
  EXPECT_EQ(r.value("text").toString(), "Harbour Lights");
  const QJsonObject best = r.value("matches").toArray()[0].toObject();
  EXPECT_EQ(best.value("family").toString(), "DejaVu Serif");
  EXPECT_EQ(r.value("verdict").toString(), "match");
  EXPECT_EQ(r.value("use").toObject().value("font").toString(), "DejaVu Serif");
  EXPECT_EQ(r.value("note").toString(),
            "Installed DejaVu Serif; pass font/weight/tracking to add_text or "
            "add_captions_from_transcript.");
  EXPECT_TRUE(QFileInfo::exists(r.value("inkPath").toString()));
  EXPECT_GT(r.value("inkSize").toArray()[0].toInt(), r.value("inkSize").toArray()[1].toInt());
  // Two calls in one second leave two masks.
  const QJsonObject again =
      h.run("match_font", {{"specimenPath", path}, {"text", "Harbour Lights"}});
  EXPECT_NE(again.value("inkPath").toString(), r.value("inkPath").toString());
}

TEST_F(FontToolsTest, MatchFontRefusesWhatItCannotOrMayNotRead) {
  const QString outside = QDir::tempPath() + "/loose.png";
  QImage plain(400, 100, QImage::Format_RGB32);
  plain.fill(Qt::black);
  plain.save(outside);
  const QString broken = AppPaths::dataRoot() + "/references/broken.png";
  QDir().mkpath(QFileInfo(broken).path());
  QFile f(broken);
  f.open(QIODevice::WriteOnly);
  f.write("not a picture");
  f.close();
  const QString blank = specimen("blank.png", "");
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no source",
       {{"text", "Hello"}},
       "Give match_font a specimenPath (from analyze_reference typography.systems), an image "
       "path, or atSeconds for a frame of this project."},
      {"empty specimen path ignores path",
       {{"specimenPath", ""}, {"path", broken}},
       "Give match_font a specimenPath (from analyze_reference typography.systems), an image "
       "path, or atSeconds for a frame of this project."},
      {"outside the allowed folders",
       {{"path", outside}},
       "match_font reads images only from the project's library, its attached sources and the "
       "references folder: " +
           outside},
      {"unreadable", {{"specimenPath", broken}}, "Could not read an image at " + broken},
      {"three numbers",
       {{"specimenPath", blank}, {"region", "0.1,0.7,0.8"}},
       "region must be x,y,w,h in 0-1 fractions"},
      {"outside the frame",
       {{"specimenPath", blank}, {"region", "2,2,0.5,0.5"}},
       "region is outside the frame"},
      {"nothing to read",
       {{"specimenPath", blank}},
       "No readable text line in blank.png. Pass region to point at it, or text if it is a "
       "specimen crop."},
      {"no ink",
       {{"specimenPath", blank}, {"text", "Hello"}},
       "Could not separate the text from its background in blank.png."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("match_font", c.input), err(c.error));
  }
  // The same file is read once it is one of the project's media.
  ProjectState s;
  MediaAsset still;
  still.url = QUrl::fromLocalFile(outside);
  still.isImage = true;
  s.library = {still};
  h.load(s);
  EXPECT_EQ(h.run("match_font", {{"path", outside}}),
            err("No readable text line in loose.png. Pass region to point at it, or text if it "
                "is a specimen crop."));
}

}  // namespace
