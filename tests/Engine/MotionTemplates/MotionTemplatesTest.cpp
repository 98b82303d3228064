// The template catalogue: merging, search words, the nearest templates, and
// filling a template in; every shipped document passes the motion lint.
#include "Engine/Motion/MotionLint.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionTemplates/MotionTemplates.h"
#include "Platform/AppPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using MotionTemplates::Template;

const QByteArray kTextSpec = R"({"durationSeconds":3,"layers":[{"kind":"text","text":"a"}]})";

Template make(const QString& id, const QString& description = {}) {
  Template t;
  t.id = id;
  t.name = id;
  t.role = QStringLiteral("title");
  t.description = description;
  return t;
}

QStringList ids(const QList<Template>& list) {
  QStringList out;
  for (const Template& t : list) out.append(t.id);
  return out;
}

const QList<Template> kCatalogue{make("lower-third"), make("stat-counter"), make("hook-line"),
                                 make("title-card"), make("quote-card")};

TEST(MotionTemplatesSearch, SearchWordsAreLowerCasedRunsOfThreeOrMore) {
  EXPECT_EQ(MotionTemplates::tokens("lower-third"), (QSet<QString>{"lower", "third"}));
  EXPECT_EQ(MotionTemplates::tokens("a 3D logo!"), (QSet<QString>{"logo"}));
  EXPECT_EQ(MotionTemplates::tokens("Logo LOGO"), (QSet<QString>{"logo"}));
}

TEST(MotionTemplatesSearch, NearestScoresKeyAndDescriptionWords) {
  // Only "price" is left, a synonym of the stat counter: 2 points.
  EXPECT_EQ(ids(MotionTemplates::nearest("show the price going up", 2, kCatalogue)),
            (QStringList{"stat-counter", "lower-third"}));
  QList<Template> described = kCatalogue;
  described[0].description = QStringLiteral("price tag");  // 1 point: below the synonym's 2
  EXPECT_EQ(ids(MotionTemplates::nearest("price", 2, described)),
            (QStringList{"stat-counter", "lower-third"}));
  described[0].description = QStringLiteral("speaker price");  // 2 + 1 + ... beats 2
  EXPECT_EQ(ids(MotionTemplates::nearest("speaker price", 1, described)),
            (QStringList{"lower-third"}));
  // Equal scores keep catalogue order.
  EXPECT_EQ(ids(MotionTemplates::nearest("caption", 3, kCatalogue)),
            (QStringList{"lower-third", "hook-line", "stat-counter"}));
}

TEST(MotionTemplatesSearch, IgnoredWordsAndMissesFallBack) {
  EXPECT_EQ(ids(MotionTemplates::nearest("make an animated graphic", 2, kCatalogue)),
            (QStringList{"lower-third", "stat-counter"}));
  EXPECT_EQ(ids(MotionTemplates::nearest("zebra", 2, kCatalogue)),
            (QStringList{"title-card", "hook-line"}));
  EXPECT_EQ(ids(MotionTemplates::nearest("zebra", 1, kCatalogue)), (QStringList{"title-card"}));
  EXPECT_TRUE(MotionTemplates::nearest("zebra", 2, {make("other")}).isEmpty());
  EXPECT_TRUE(MotionTemplates::nearest("price", 2, {}).isEmpty());
}

TEST(MotionTemplatesCatalogue, UndecodableTemplatesNeitherShowNorDisplace) {
  const QByteArray shipped = "[{\"id\":\"title-card\",\"name\":\"Shipped\",\"spec\":" + kTextSpec +
                             "},{\"id\":\"hook-line\",\"spec\":" + kTextSpec + "}]";
  const QByteArray user =
      R"([{"id":"title-card","spec":{"layers":[{"kind":"nonsense"}]}},
          {"id":"hook-line","name":"Mine","spec":)" +
      kTextSpec + R"(},{"id":"no-spec"},{"id":"new","spec":)" + kTextSpec + "}]";
  const QList<Template> all = MotionTemplates::merged({shipped, user});
  EXPECT_EQ(ids(all), (QStringList{"title-card", "hook-line", "new"}));
  EXPECT_EQ(all[0].name, "Shipped");
  EXPECT_EQ(all[1].name, "Mine");
  EXPECT_EQ(all[2].role, "title");
  EXPECT_EQ(MotionTemplates::merged({shipped, R"({"id":"x"})"}).size(), 2);
}

TEST(MotionTemplatesCatalogue, TokensResolveWithTheHouseAccent) {
  const QByteArray json =
      R"([{"id":"t","spec":{"layers":[{"kind":"text","text":"a","colorHex":"@accent"}]}}])";
  const QList<Template> all = MotionTemplates::merged({json});
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].spec.layers[0].colorHex, "#A8C152");
}

Template filled() {
  const QByteArray json = R"([{"id":"t","spec":{"layers":[
      {"kind":"group","children":[{"kind":"text","text":"inner"}]},
      {"kind":"text","text":"one"},{"kind":"image"},{"kind":"text","text":"two"}],
    "controls":[
      {"id":"textColor","label":"Text","type":"color","targets":[{"layerIndex":1,"field":"colorHex"}]},
      {"id":"bgcolor","label":"Back","type":"color","targets":[{"field":"background"}]}]}}])";
  return MotionTemplates::merged({json}).value(0);
}

TEST(MotionTemplatesInstantiate, FillsTopLevelSlotsAndTheAccentControl) {
  const Template t = filled();
  ASSERT_EQ(t.id, "t");
  const MotionSpec both = MotionTemplates::instantiate(t, "Head", "Sub", "#FF0000", "LOGO");
  EXPECT_EQ(both.layers[0].children->at(0).text, "inner");  // not a slot
  EXPECT_EQ(both.layers[1].text, "Head");
  EXPECT_EQ(both.layers[3].text, "Sub");
  EXPECT_EQ(both.layers[2].assetId, "LOGO");
  EXPECT_EQ(both.layers[1].colorHex, "#F1ECE5");  // "textColor" is not an accent control
  EXPECT_EQ(both.background, "#FF0000");          // "bgcolor" is
  const MotionSpec subOnly = MotionTemplates::instantiate(t, std::nullopt, "Sub", {}, {});
  EXPECT_EQ(subOnly.layers[1].text, "Sub");
  EXPECT_EQ(subOnly.layers[3].text, "two");
  EXPECT_EQ(t.spec.layers[1].text, "one");  // the catalogue's copy is untouched
}

TEST(MotionTemplatesShipped, TheTenNamedTemplatesPassTheLint) {
  MotionTemplates::reload();
  const QStringList named{"hook-line",     "title-card", "lower-third",   "stat-counter",
                          "quote-card",    "end-card",   "section-break", "logo-sting",
                          "subscribe-tag", "logo-corner"};
  for (const QString& id : named) {
    const std::optional<Template> t = MotionTemplates::templateWithID(id);
    ASSERT_TRUE(t) << id.toStdString();
    EXPECT_FALSE(t->description.isEmpty()) << id.toStdString();
    for (const MotionIssue& issue :
         MotionLint::check(t->spec, QSizeF(1920, 1080), 30, t->description))
      ADD_FAILURE() << id.toStdString() << ": " << issue.rule.toStdString() << " "
                    << issue.fix.toStdString();
  }
  EXPECT_EQ(ids(MotionTemplates::nearest("show the price going up", 1)),
            (QStringList{"stat-counter"}));
  EXPECT_EQ(ids(MotionTemplates::nearest("a watermark in the corner", 1)),
            (QStringList{"logo-corner"}));
}

// The lower third's name, made larger or longer, stays on its bar, clear
// of the role under it and inside the frame.
TEST(MotionTemplatesShipped, TheLowerThirdsNameStaysOnItsBar) {
  MotionTemplates::reload();
  const std::optional<Template> t = MotionTemplates::templateWithID("lower-third");
  ASSERT_TRUE(t);
  const QSize frame(1920, 1080);
  for (const char* name : {"Jane Doe", "Alexandra Montgomery-Whitfield"})
    for (const double size : {0.045, 0.1, 0.15}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(size));
      MotionSpec spec =
          MotionTemplates::instantiate(*t, QString::fromUtf8(name), "Director", {}, {});
      QList<int> texts;
      for (int i = 0; i < spec.layers.size(); ++i)
        if (spec.layers[i].kind == MotionLayer::Kind::text) texts.append(i);
      ASSERT_EQ(texts.size(), 2);
      spec.layers[texts[0]].sizeRel = size;
      QHash<int, QRectF> boxes;
      for (const MotionRenderer::HitBox& b : MotionRenderer::hitBoxes(spec, 2.5, frame, {}))
        if (b.path.size() == 1) boxes.insert(b.path[0], b.placement.mapRect(b.localExtent));
      ASSERT_TRUE(boxes.contains(texts[0]) && boxes.contains(texts[1]));
      const QRectF nameBox = boxes[texts[0]], roleBox = boxes[texts[1]];
      EXPECT_TRUE(QRectF(QPointF(), QSizeF(frame)).contains(nameBox));
      EXPECT_LE(nameBox.bottom(), roleBox.top() + 1);
      // The bar: the name's own background, or a rect that holds it.
      bool onABar = spec.layers[texts[0]].backgroundHex.has_value();
      for (int i = 0; i < spec.layers.size(); ++i)
        if (spec.layers[i].kind == MotionLayer::Kind::rect && boxes.contains(i))
          onABar = onABar || boxes[i].adjusted(-1, -1, 1, 1).contains(nameBox);
      EXPECT_TRUE(onABar);
    }
}

TEST(MotionTemplatesShipped, AUserFileReplacesAShippedTemplateInPlace) {
  QFile user(AppPaths::dataRoot() + QStringLiteral("/motion-templates.json"));
  ASSERT_TRUE(user.open(QIODevice::WriteOnly));
  user.write("[{\"id\":\"title-card\",\"name\":\"Mine\",\"spec\":" + kTextSpec +
             "},{\"id\":\"hook-line\",\"spec\":{\"layers\":7}}]");
  user.close();
  MotionTemplates::reload();
  const QStringList order = ids(MotionTemplates::all());
  EXPECT_EQ(order.indexOf("title-card"), 1);
  EXPECT_EQ(MotionTemplates::templateWithID("title-card")->name, "Mine");
  EXPECT_EQ(MotionTemplates::templateWithID("hook-line")->name, "Hook line");
  QFile::remove(user.fileName());
  MotionTemplates::reload();
}

}  // namespace
