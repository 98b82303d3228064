// The web-font catalogue: strict decoding, sources, lookups, staleness and
// the refresh from the service's metadata.
#include "Engine/Typography/QorFonts.h"
#include "FontFixtures.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using QorFonts::Family;

namespace {

QString catalogPath() { return QorFonts::fontsDirectory() + QStringLiteral("/catalog.json"); }

void writeCatalogFile(const QByteArray& bytes) {
  QFile f(catalogPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QJsonObject metadataFamily(int i) {
  return {{QStringLiteral("family"), QStringLiteral("Family %1").arg(i)},
          {QStringLiteral("category"), QStringLiteral("Serif")},
          {QStringLiteral("fonts"), QJsonObject{{QStringLiteral("400"), QJsonObject{}}}}};
}

QByteArray metadataWith(int count) {
  QJsonArray list;
  for (int i = 0; i < count; ++i) list.append(metadataFamily(i));
  return ")]}'\n" + QJsonDocument(QJsonObject{{QStringLiteral("familyMetadataList"), list}})
                        .toJson(QJsonDocument::Compact);
}

}  // namespace

TEST(FontCatalogTest, StrictDecodingRejectsTheWholeFileForOneBadEntry) {
  const QByteArray good =
      R"({"family":"A","weights":[400],"italics":false,"axes":[{"tag":"wght","min":1,"max":2}]})";
  struct Case {
    const char* name;
    QByteArray json;
    bool decodes;
  };
  const Case cases[] = {
      {"good", "[" + good + "]", true},
      {"empty array decodes (the loader skips it)", "[]", true},
      {"no axes", R"([{"family":"A","weights":[],"italics":false}])", false},
      {"one bad entry after a good one",
       "[" + good + R"(,{"family":"B","weights":["400"],"italics":false,"axes":[]}])", false},
      {"null optionals",
       R"([{"family":"A","weights":[],"italics":true,"axes":[],"category":null,"popularity":null,"width":null,"thickness":null}])",
       true},
      {"popularity not an integer",
       R"([{"family":"A","weights":[],"italics":true,"axes":[],"popularity":1.5}])", false},
      {"axis without max",
       R"([{"family":"A","weights":[],"italics":true,"axes":[{"tag":"wght","min":1}]}])", false},
      {"not an array", R"({"family":"A"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorFonts::decodeCatalog(c.json).has_value(), c.decodes);
  }
  const Family f = FontFixtures::family(QStringLiteral("Round Trip"), {100, 700}, true);
  Family withAll = f;
  withAll.popularity = 3;
  withAll.width = 100;
  withAll.axes = {{QStringLiteral("wght"), 100, 700}};
  const QByteArray encoded = QJsonDocument(QJsonArray{withAll.toJson()}).toJson();
  EXPECT_EQ(QorFonts::decodeCatalog(encoded), QList<Family>{withAll});
}

TEST(FontCatalogTest, AnUnusableCatalogFileFallsBackToTheShippedCopy) {
  const FontFixtures::FreshFontsFolder fonts;
  const QList<Family> shipped = QorFonts::catalog();
  ASSERT_FALSE(shipped.isEmpty());  // the resource is built in
  EXPECT_TRUE(QorFonts::family(QStringLiteral("DejaVu Serif")).has_value());
  for (const QByteArray& bad :
       {QByteArray("[]"), QByteArray(R"([{"family":"Only","weights":[],"italics":false}])")}) {
    writeCatalogFile(bad);
    QorFonts::reloadCatalog();
    EXPECT_EQ(QorFonts::catalog(), shipped) << bad.constData();
  }
  FontFixtures::useCatalog({FontFixtures::family(QStringLiteral("Only One"), {400})});
  ASSERT_EQ(QorFonts::catalog().size(), 1);
}

TEST(FontCatalogTest, LookupIgnoresCaseOnlyAndSuggestsAtMostThree) {
  const FontFixtures::FreshFontsFolder fonts;
  FontFixtures::useCatalog({FontFixtures::family(QStringLiteral("Roboto"), {400}),
                            FontFixtures::family(QStringLiteral("Roboto Mono"), {400}),
                            FontFixtures::family(QStringLiteral("Roboto Slab"), {400}),
                            FontFixtures::family(QStringLiteral("Roboto Serif"), {400}),
                            FontFixtures::family(QStringLiteral("Lato"), {400})});
  EXPECT_EQ(QorFonts::family(QStringLiteral("roboto MONO"))->family, QStringLiteral("Roboto Mono"));
  EXPECT_FALSE(QorFonts::family(QStringLiteral("Roboto ")).has_value());
  EXPECT_FALSE(QorFonts::family(QStringLiteral("Roboto  Mono")).has_value());
  EXPECT_EQ(QorFonts::closestFamilies(QStringLiteral("Robotic")),
            (QStringList{QStringLiteral("Roboto"), QStringLiteral("Roboto Mono"),
                         QStringLiteral("Roboto Slab")}));
  EXPECT_EQ(QorFonts::closestFamilies(QStringLiteral("at")), QStringList{QStringLiteral("Lato")});
  EXPECT_TRUE(QorFonts::closestFamilies(QString()).isEmpty());
}

TEST(FontCatalogTest, StalenessIsSevenDaysFromTheModificationDate) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    const char* name;
    std::optional<QDateTime> modified;
    bool stale;
  };
  const Case cases[] = {
      {"6 d 23 h", now.addSecs(-(6 * 86400 + 23 * 3600)), false},
      {"7 d", now.addSecs(-7 * 86400), true},
      {"30 d", now.addDays(-30), true},
      {"in the future", now.addDays(2), false},
      {"no date", std::nullopt, true},
      {"invalid date", QDateTime(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QorFonts::isStale(c.modified, now), c.stale);
  }
}

TEST(FontCatalogTest, MetadataBecomesFamilies) {
  const QByteArray body = R"()]}'
{"familyMetadataList":[
 {"family":"Alpha","category":"Serif","popularity":7,
  "fonts":{"400":{"width":100,"thickness":4},"400i":{},"700":{"width":90},"700i":{"width":80,"thickness":6},"x":{}},
  "axes":[{"tag":"wght","min":400,"max":700},{"tag":"opsz","max":72},{"min":1}]},
 {"family":"Beta","fonts":{},"popularity":"high"},
 {"category":"Serif"}
]})";
  const std::optional<QList<Family>> families = QorFonts::familiesFromMetadata(body);
  ASSERT_TRUE(families.has_value());
  ASSERT_EQ(families->size(), 2);  // the element without a family is skipped
  const Family& a = families->at(0);
  EXPECT_EQ(a.weights, (QList<int>{400, 700}));
  EXPECT_TRUE(a.italics);
  EXPECT_EQ(a.popularity, 7);
  EXPECT_EQ(a.width, 80);  // "700i" is the highest key with a width
  EXPECT_EQ(a.thickness, 6);
  ASSERT_EQ(a.axes.size(), 2);  // the axis without a tag is left out
  EXPECT_EQ(a.axes[1], (QorFonts::Axis{QStringLiteral("opsz"), 0, 72}));
  const Family& b = families->at(1);
  EXPECT_TRUE(b.weights.isEmpty());
  EXPECT_FALSE(b.italics);
  EXPECT_FALSE(b.popularity.has_value());
  EXPECT_FALSE(b.category.has_value());
  EXPECT_FALSE(QorFonts::familiesFromMetadata("no json here").has_value());
}

TEST(FontCatalogTest, RefreshReplacesTheFileOnlyForMoreThan500Families) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  FontFixtures::useCatalog({FontFixtures::family(QStringLiteral("Kept"), {400})});
  service.enqueue(QStringLiteral("/metadata/fonts"),
                  StandInBackend::Reply::text(200, metadataWith(500)));
  EXPECT_FALSE(QCoro::waitFor(QorFonts::refreshCatalog()));
  EXPECT_EQ(QorFonts::catalog().first().family, QStringLiteral("Kept"));

  // A response past the cap is dropped, however good its start.
  QByteArray padded = metadataWith(501);
  padded.append(QByteArray(QorFonts::kMaxMetadataBytes + 1 - padded.size(), ' '));
  service.enqueue(QStringLiteral("/metadata/fonts"), StandInBackend::Reply::text(200, padded));
  EXPECT_FALSE(QCoro::waitFor(QorFonts::refreshCatalog()));
  EXPECT_EQ(QorFonts::catalog().first().family, QStringLiteral("Kept"));

  service.enqueue(QStringLiteral("/metadata/fonts"),
                  StandInBackend::Reply::text(200, metadataWith(501)));
  EXPECT_TRUE(QCoro::waitFor(QorFonts::refreshCatalog()));
  const QList<Family> refreshed = QorFonts::catalog();
  ASSERT_EQ(refreshed.size(), 501);
  EXPECT_EQ(refreshed.first().family, QStringLiteral("Family 0"));
  // Every key written, null where a value is missing.
  const QJsonObject first =
      QJsonDocument::fromJson(FontFixtures::fileBytes(catalogPath())).array().first().toObject();
  EXPECT_TRUE(first.value(QStringLiteral("thickness")).isNull());
  EXPECT_EQ(first.size(), 8);
}

TEST(FontCatalogTest, StartUpRefreshRequestsOnlyWhenTheFileIsStale) {
  const FontFixtures::FreshFontsFolder fonts;
  StandInBackend service;
  service.useAsFontService();
  struct Case {
    const char* name;
    std::optional<qint64> ageSeconds;  // none: no file
    int requests;
  };
  const Case cases[] = {
      {"6 d 23 h old", 6 * 86400 + 23 * 3600, 0},
      {"7 d old", 7 * 86400, 1},
      {"missing", std::nullopt, 1},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(catalogPath());
    if (c.ageSeconds) {
      writeCatalogFile("[]");
      QFile f(catalogPath());
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-*c.ageSeconds),
                                QFileDevice::FileModificationTime));
    }
    QorFonts::refreshCatalogIfStale();
    expected += c.requests;
    if (c.requests > 0) {
      EXPECT_TRUE(TestSupport::waitUntil(
          [&] { return service.requests(QStringLiteral("/metadata/fonts")).size() == expected; }));
    }
    QTest::qWait(100);
    EXPECT_EQ(service.requests(QStringLiteral("/metadata/fonts")).size(), expected);
  }
}
