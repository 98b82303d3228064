// Font downloads from the stand-in service, their checks, file names and
// registration.
#include "Engine/Model/MotionLayer.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Typography/FontService.h"
#include "Engine/Typography/QorFonts.h"
#include "FontFixtures.h"
#include "support/HostedAttacks.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using FontFixtures::family;
using QorFonts::FontError;

namespace {

QString fontFile(const QString& name) { return QorFonts::fontsDirectory() + u'/' + name; }

QorFonts::Ensured ensure(const QString& name, QList<int> weights, bool italic = false) {
  return QCoro::waitFor(QorFonts::ensure(name, weights, italic));
}

class FontDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.useAsFontService();
    FontFixtures::useCatalog(
        {family(QStringLiteral("Vellum Serif"), {400, 700}),
         family(QStringLiteral("Noto Serif Display"), {100, 400, 700, 900}, true),
         family(QStringLiteral("Empty Weights"), {})});
  }
  int fontRequests() const {
    int n = 0;
    for (const auto& r : service.requests())
      if (r.path.startsWith(QLatin1String("/files/"))) ++n;
    return n;
  }
  const FontFixtures::FreshFontsFolder fonts;  // made before SetUp, cleared after TearDown
  StandInBackend service;
};

}  // namespace

TEST(FontNamesTest, WeightsResolveToTheNearestAvailable) {
  const QList<int> all{100, 200, 300, 400, 500, 600, 700, 800, 900};
  struct Case {
    const char* name;
    QList<int> available, requested, resolved;
  };
  const Case cases[] = {
      {"450 between 400 and 500", all, {450}, {400}},
      {"950 above all", all, {950}, {900}},
      {"400 and 410 once", all, {400, 410}, {400}},
      {"none: the first weight", {300, 700}, {}, {300}},
      {"empty family list counts as 400", {}, {700}, {400}},
      {"sorted", all, {700, 100}, {100, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorFonts::resolvedWeights(c.available, c.requested), c.resolved);
  }
}

TEST(FontNamesTest, FileNamesComeOnlyFromSafeCharacters) {
  EXPECT_EQ(QorFonts::fontFileName(QStringLiteral("Noto Serif Display"), 700, true),
            QStringLiteral("NotoSerifDisplay-700i.ttf"));
  EXPECT_EQ(QorFonts::fontFileName(QStringLiteral("Noto Serif Display"), 700, false),
            QStringLiteral("NotoSerifDisplay-700.ttf"));
  EXPECT_EQ(QorFonts::fontFileName(QStringLiteral("M_PLUS-1"), 400, false),
            QStringLiteral("M_PLUS-1-400.ttf"));
  for (const char* bad : {"../x", "a/b", "..", "Café", "a\\b", " ", "x.y"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(QorFonts::fontFileName(QString::fromUtf8(bad), 400, false).has_value());
  }
}

TEST(FontNamesTest, ErrorTextsAreTheUsersOnes) {
  EXPECT_EQ(
      (FontError{FontError::Kind::unknownFamily,
                 QStringLiteral("Robotto"),
                 {QStringLiteral("Roboto"), QStringLiteral("Roboto Mono")},
                 {}})
          .errorDescription(),
      QStringLiteral(
          "'Robotto' is not in the Google Fonts catalog. Closest matches: Roboto, Roboto Mono."));
  EXPECT_EQ((FontError{FontError::Kind::unknownFamily, QStringLiteral("Zzzz"), {}, {}})
                .errorDescription(),
            QStringLiteral("'Zzzz' is not in the Google Fonts catalog."));
  EXPECT_EQ((FontError{FontError::Kind::downloadFailed, {}, {}, QStringLiteral("bad url for X")})
                .errorDescription(),
            QStringLiteral("Font download failed: bad url for X"));
}

TEST_F(FontDownloadTest, DownloadsWritesAndRegistersAFamilyTheMachineLacks) {
  FontFixtures::serveFonts(
      service,
      {{QStringLiteral("VellumSerif-400"), FontFixtures::vellum(QStringLiteral("DejaVuSerif.ttf"))},
       {QStringLiteral("VellumSerif-700"),
        FontFixtures::vellum(QStringLiteral("DejaVuSerif-Bold.ttf"))}});
  ASSERT_FALSE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  const QorFonts::Ensured got = ensure(QStringLiteral("vellum serif"), {380, 720});
  ASSERT_TRUE(got.ok()) << got.error->errorDescription().toStdString();
  EXPECT_EQ(got.weights, (QList<int>{400, 700}));
  EXPECT_TRUE(QFileInfo::exists(fontFile(QStringLiteral("VellumSerif-400.ttf"))));
  EXPECT_TRUE(QFileInfo::exists(fontFile(QStringLiteral("VellumSerif-700.ttf"))));
  EXPECT_TRUE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  EXPECT_TRUE(QorFonts::isAvailable(QStringLiteral("VELLUM SERIF")));
  // The catalogue's spelling, "+" for spaces, the fixed client name.
  const auto sheets = service.requests(QStringLiteral("/css2"));
  ASSERT_EQ(sheets.size(), 2);
  EXPECT_EQ(sheets[0].query, QStringLiteral("family=Vellum+Serif:wght@400"));
  EXPECT_EQ(sheets[0].header("User-Agent"), QByteArray("curl/8.4.0"));

  // Present files: no request, still the resolved weights.
  const qsizetype before = service.requests().size();
  EXPECT_TRUE(ensure(QStringLiteral("Vellum Serif"), {400}).ok());
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(FontDownloadTest, ItalicIsFetchedOnlyForFamiliesThatHaveIt) {
  const QByteArray serif =
      FontFixtures::fileBytes(FontFixtures::dejavu(QStringLiteral("DejaVuSerif.ttf")));
  FontFixtures::serveFonts(service, {{QStringLiteral("VellumSerif-400"), serif},
                                     {QStringLiteral("NotoSerifDisplay-700"), serif},
                                     {QStringLiteral("NotoSerifDisplay-700i"), serif}});
  EXPECT_TRUE(ensure(QStringLiteral("Vellum Serif"), {400}, true).ok());
  EXPECT_EQ(service.requests(QStringLiteral("/css2")).size(), 1);
  EXPECT_TRUE(ensure(QStringLiteral("Noto Serif Display"), {700}, true).ok());
  const auto sheets = service.requests(QStringLiteral("/css2"));
  ASSERT_EQ(sheets.size(), 3);
  EXPECT_EQ(sheets[2].query, QStringLiteral("family=Noto+Serif+Display:ital,wght@1,700"));
  EXPECT_TRUE(QFileInfo::exists(fontFile(QStringLiteral("NotoSerifDisplay-700i.ttf"))));
}

TEST_F(FontDownloadTest, FailuresCarryTheirTextsAndLeaveNoFile) {
  const QByteArray serif =
      FontFixtures::fileBytes(FontFixtures::dejavu(QStringLiteral("DejaVuSerif.ttf")));
  struct Case {
    const char* name;
    std::function<void(StandInBackend&)> serve;
    QString text;
  };
  const QString file = QStringLiteral("/files/VellumSerif-400.ttf");
  const auto sheet = [](const QByteArray& css) {
    return [css](StandInBackend& s) {
      s.enqueue(QStringLiteral("/css2"), StandInBackend::Reply::text(200, css));
    };
  };
  const QByteArray local = "src: url(" + QByteArray("http://127.0.0.1:") +
                           QByteArray::number(service.port()) + file.toUtf8() + ")";
  const auto withFont = [&](const QByteArray& bytes) {
    return [=](StandInBackend& s) {
      s.enqueue(QStringLiteral("/css2"), StandInBackend::Reply::text(200, local));
      s.enqueue(file, StandInBackend::Reply::text(200, bytes));
    };
  };
  const Case cases[] = {
      {"stylesheet 404",
       [](StandInBackend& s) {
         s.enqueue(QStringLiteral("/css2"), StandInBackend::Reply::text(404, "no"));
       },
       QStringLiteral("Font download failed: catalog lookup for Vellum Serif failed")},
      {"stylesheet not UTF-8", sheet(QByteArray("\xff\xfe\xfd", 3)),
       QStringLiteral("Font download failed: catalog lookup for Vellum Serif failed")},
      {"no TrueType source", sheet("src: url(https://example.org/a.woff2)"),
       QStringLiteral("Font download failed: Vellum Serif has no TTF variant at weight 400")},
      {"a file on another host", sheet("src: url(https://elsewhere.example/x.ttf)"),
       QStringLiteral("Font download failed: Vellum Serif 400 download refused: the file is not on "
                      "the font service")},
      {"font 404",
       [&](StandInBackend& s) {
         s.enqueue(QStringLiteral("/css2"), StandInBackend::Reply::text(200, local));
         s.enqueue(file, StandInBackend::Reply::text(404, serif));
       },
       QStringLiteral("Font download failed: Vellum Serif 400 download failed")},
      {"1000 bytes", withFont(serif.left(1000)),
       QStringLiteral("Font download failed: Vellum Serif 400 download failed")},
      {"1001 bytes pass the size check, then fail the font check", withFont(serif.left(1001)),
       QStringLiteral("Font download failed: Vellum Serif 400 download is not a readable font")},
      {"truncated font", withFont(serif.left(serif.size() / 2)),
       QStringLiteral("Font download failed: Vellum Serif 400 download is not a readable font")},
      {"larger than the cap", withFont(QByteArray(QorFonts::kMaxFontBytes + 1, 'x')),
       QStringLiteral("Font download failed: Vellum Serif 400 download failed")},
      {"a stylesheet larger than its cap",
       sheet(QByteArray(QorFonts::kMaxStylesheetBytes + 1, ' ') + local),
       QStringLiteral("Font download failed: catalog lookup for Vellum Serif failed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve(service);
    const QorFonts::Ensured got = ensure(QStringLiteral("Vellum Serif"), {400});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error->errorDescription(), c.text);
    EXPECT_FALSE(QFileInfo::exists(fontFile(QStringLiteral("VellumSerif-400.ttf"))));
    EXPECT_EQ(QDir(QorFonts::fontsDirectory()).entryList(QDir::Files),
              QStringList{QStringLiteral("catalog.json")});
  }
  // The same file served whole is accepted.
  withFont(serif)(service);
  EXPECT_TRUE(ensure(QStringLiteral("Vellum Serif"), {400}).ok());
}

TEST_F(FontDownloadTest, UnsafeOrUnknownNamesFetchNothing) {
  FontFixtures::useCatalog(
      {family(QStringLiteral("../x"), {400}), family(QStringLiteral("Vellum Serif"), {400})});
  const QorFonts::Ensured traversal = ensure(QStringLiteral("../x"), {400});
  ASSERT_FALSE(traversal.ok());
  EXPECT_EQ(traversal.error->errorDescription(),
            QStringLiteral("Font download failed: bad file name for ../x"));
  const QorFonts::Ensured unknown = ensure(QStringLiteral("Vellium"), {400});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error->errorDescription(),
            QStringLiteral(
                "'Vellium' is not in the Google Fonts catalog. Closest matches: Vellum Serif."));
  EXPECT_TRUE(service.requests().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QorFonts::fontsDirectory() + QStringLiteral("/../x-400.ttf")));
}

TEST_F(FontDownloadTest, OverlappingRequestsForOneFileShareOneDownload) {
  FontFixtures::serveFonts(service, {{QStringLiteral("VellumSerif-400"),
                                      FontFixtures::vellum(QStringLiteral("DejaVuSerif.ttf"))}});
  auto first = QorFonts::ensure(QStringLiteral("Vellum Serif"), {400}, false);
  auto second = QorFonts::ensure(QStringLiteral("Vellum Serif"), {400}, false);
  EXPECT_TRUE(QCoro::waitFor(first).ok());
  EXPECT_TRUE(QCoro::waitFor(second).ok());
  EXPECT_EQ(fontRequests(), 1);
}

TEST_F(FontDownloadTest, TheRendererCachesAreEmptiedOnlyAfterADownload) {
  FontFixtures::serveFonts(
      service,
      {{QStringLiteral("VellumSerif-400"), FontFixtures::vellum(QStringLiteral("DejaVuSerif.ttf"))},
       {QStringLiteral("VellumSerif-700"),
        FontFixtures::vellum(QStringLiteral("DejaVuSerif-Bold.ttf"))}});
  MotionLayer text;
  text.kind = MotionLayer::Kind::text;
  text.text = QStringLiteral("Cached");
  text.sizeRel = 0.1;
  const auto drawOnce = [&] { ASSERT_TRUE(MotionRenderer::textLayer(text, QSize(640, 360), 0)); };
  drawOnce();
  ASSERT_GT(MotionRenderer::textCache().totalCost(), 0);
  EXPECT_TRUE(ensure(QStringLiteral("Vellum Serif"), {400}).ok());
  EXPECT_EQ(MotionRenderer::textCache().totalCost(), 0);  // downloaded: emptied
  drawOnce();
  EXPECT_TRUE(ensure(QStringLiteral("Vellum Serif"), {400}).ok());
  EXPECT_GT(MotionRenderer::textCache().totalCost(), 0);  // all present: kept
  // A failing call leaves them too, even after an earlier file came down.
  service.setHandler(
      QStringLiteral("/files/VellumSerif-700.ttf"),
      [](const StandInBackend::Request&) { return StandInBackend::Reply::text(500, "x"); });
  EXPECT_FALSE(ensure(QStringLiteral("Vellum Serif"), {400, 700}).ok());
  EXPECT_GT(MotionRenderer::textCache().totalCost(), 0);
}

TEST_F(FontDownloadTest, StartUpRegistersEveryTrueTypeFileWhateverTheCase) {
  QFile::copy(FontFixtures::dejavu(QStringLiteral("DejaVuSerif.ttf")),
              fontFile(QStringLiteral("ignored.otf")));
  QFile out(fontFile(QStringLiteral("VellumSerif-400.TTF")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(FontFixtures::vellum(QStringLiteral("DejaVuSerif.ttf")));
  out.close();
  ASSERT_FALSE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  QorFonts::registerCached();
  EXPECT_TRUE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  EXPECT_TRUE(QorFonts::isAvailable(QStringLiteral("VellumSerif")));  // a PostScript name
  EXPECT_FALSE(QorFonts::isAvailable(QStringLiteral("No Such Family Here")));
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(FontDownloadTest, OpeningAProjectFetchesOnlyMissingFamiliesAndIgnoresFailures) {
  FontFixtures::serveFonts(service, {});
  ProjectState state;
  MotionClip clip;
  MotionLayer installed;
  installed.kind = MotionLayer::Kind::text;
  installed.fontName = QStringLiteral("DejaVu Sans");
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  MotionLayer missing = installed;
  missing.fontName = QStringLiteral("Vellum Serif");  // in the catalogue, not served
  MotionLayer unknown = installed;
  unknown.fontName = QStringLiteral("Not A Catalogue Family");
  group.children = QList<MotionLayer>{missing, unknown, missing};
  clip.spec.layers = {installed, group};
  state.motions = QList<MotionClip>{clip};
  QCoro::waitFor(QorFonts::ensureFamilies(state));
  const auto sheets = service.requests(QStringLiteral("/css2"));
  ASSERT_EQ(sheets.size(), 1);  // Vellum Serif 400 failed; nothing else was asked
  EXPECT_EQ(sheets[0].query, QStringLiteral("family=Vellum+Serif:wght@400"));
}

TEST(FontServiceTest, WithoutAServiceAddressNothingIsFetched) {
  const FontFixtures::FreshFontsFolder fonts;
  qunsetenv("QOR_FONTS_URL");
  FontFixtures::useCatalog({family(QStringLiteral("Vellum Serif"), {400})});
  const QorFonts::Ensured got = ensure(QStringLiteral("Vellum Serif"), {400});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error->errorDescription(),
            QStringLiteral("Font download failed: bad url for Vellum Serif"));
  EXPECT_FALSE(QCoro::waitFor(QorFonts::refreshCatalog()));
}

TEST(FontServiceTest, PlainHttpOnlyToThisComputer) {
  const FontFixtures::FreshFontsFolder fonts;
  const QByteArray saved = qgetenv("QOR_FONTS_URL");
  struct Case {
    const char* url;
    bool used;
  };
  const Case cases[] = {
      {"https://fonts.example.com/api", true},
      {"http://fonts.example.com", false},
      {"http://127.0.0.1:8080", true},
      {"http://localhost:8080", true},
      {"http://[::1]:8080", true},
      {"http://10.0.0.5", false},
      {"ftp://fonts.example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    qputenv("QOR_FONTS_URL", c.url);
    EXPECT_EQ(QorFonts::serviceURL().has_value(), c.used);
  }
  qputenv("QOR_FONTS_URL", "http://fonts.example.com");
  FontFixtures::useCatalog({family(QStringLiteral("Vellum Serif"), {400})});
  const QorFonts::Ensured refused = ensure(QStringLiteral("Vellum Serif"), {400});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->errorDescription(),
            QStringLiteral("Font download failed: bad url for Vellum Serif"));
  if (saved.isNull())
    qunsetenv("QOR_FONTS_URL");
  else
    qputenv("QOR_FONTS_URL", saved);
}

TEST_F(FontDownloadTest, AFontFileLinkedOutOfTheFolderIsNotUsed) {
  const QString outside = QorFonts::fontsDirectory() + QStringLiteral("/../outside.ttf");
  QFile::remove(outside);
  ASSERT_TRUE(QFile::copy(FontFixtures::dejavu(QStringLiteral("DejaVuSerif.ttf")), outside));
  ASSERT_TRUE(QFile::link(outside, fontFile(QStringLiteral("VellumSerif-400.ttf"))));
  const QorFonts::Ensured got = ensure(QStringLiteral("Vellum Serif"), {400});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error->errorDescription(),
            QStringLiteral("Font download failed: bad file name for Vellum Serif"));
  EXPECT_TRUE(service.requests().isEmpty());
  QFile::remove(outside);
}

// A reply that drips a byte now and then never trips the silence limit: the
// fetch's overall deadline ends it, with nothing kept.
TEST_F(FontDownloadTest, ADrippingReplyEndsAtTheDeadline) {
  HostedAttacks::ShortLimits limits;
  limits.setFor(HostedAttacks::Attack::drip);
  service.enqueue(QStringLiteral("/files/drip.ttf"),
                  HostedAttacks::reply(HostedAttacks::Attack::drip, "font/ttf"));
  QElapsedTimer clock;
  clock.start();
  const QorFonts::Fetched got = QCoro::waitFor(QorFonts::fetch(
      service.url().resolved(QUrl(QStringLiteral("/files/drip.ttf"))), {}, 1 << 20));
  EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
  EXPECT_TRUE(got.transportError);
  EXPECT_TRUE(got.body.isEmpty());
}
