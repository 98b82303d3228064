#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <QJsonDocument>

namespace {

JsonReader readerOf(const char* json, const QString& path = {}) {
  return JsonReader(QJsonDocument::fromJson(json).object(), path);
}

QString failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonDecodeError& e) {
    return e.message();
  }
  return QStringLiteral("(no failure)");
}

TEST(Json, MissingAndNullTakeDefaults) {
  const JsonReader r = readerOf(R"({"a": null})");
  EXPECT_EQ(r.doubleOr("a", 2.5), 2.5);
  EXPECT_EQ(r.doubleOr("b", 3.0), 3.0);
  EXPECT_FALSE(r.optionalString("a").has_value());
  EXPECT_TRUE(r.listOr<double>("a", jsonDouble, {1.0}) == QList<double>{1.0});
}

TEST(Json, FailuresNameTheKeyPath) {
  struct Case {
    const char* name;
    std::function<void()> call;
    QString expected;
  };
  const JsonReader clip =
      readerOf(R"({"speed": "fast", "track": 1.5, "list": [1, "x"]})", "clips[3]");
  const Case cases[] = {
      {"missing required", [&] { clip.requireDouble("sourceStart"); },
       "clips[3].sourceStart: missing required key"},
      {"wrong type", [&] { clip.doubleOr("speed", 1); }, "clips[3].speed: expected a number"},
      {"fraction for integer", [&] { clip.intOr("track", 0); },
       "clips[3].track: expected an integer"},
      {"list element", [&] { clip.listOr<double>("list", jsonDouble); },
       "clips[3].list[1]: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.call), c.expected);
  }
}

TEST(Json, IntegralNumberIsAcceptedForDoubleAndInteger) {
  const JsonReader r = readerOf(R"({"d": 3, "i": 7.0})");
  EXPECT_EQ(r.requireDouble("d"), 3.0);
  EXPECT_EQ(r.requireInt("i"), 7);
}

TEST(Json, UuidsAreThePlainFormOnly) {
  const JsonReader r = readerOf(
      R"({"plain": "6f1c2a3e-0000-4000-8000-000000000001",
          "braced": "{6f1c2a3e-0000-4000-8000-000000000001}", "junk": "abc"})");
  EXPECT_EQ(r.requireUuid("plain"),
            QUuid::fromString(QStringLiteral("6f1c2a3e-0000-4000-8000-000000000001")));
  EXPECT_EQ(failure([&] { r.requireUuid("braced"); }), QStringLiteral("braced: expected a UUID"));
  EXPECT_EQ(failure([&] { r.requireUuid("junk"); }), QStringLiteral("junk: expected a UUID"));
}

TEST(Json, FindNonFiniteNamesThePath) {
  QJsonObject inner{{"x", std::nan("")}};
  QJsonObject doc{{"ok", 1.0}, {"clips", QJsonArray{QJsonObject{{"a", 1.0}}, inner}}};
  EXPECT_EQ(findNonFinite(doc).value_or(QString()), QStringLiteral("clips[1].x"));
  EXPECT_FALSE(findNonFinite(QJsonObject{{"a", 1.0}}).has_value());
}

// Readers made below others carry their key path without building it; a
// failure names the whole path even when the readers above are gone.
TEST(Json, NestedReadersNameTheWholePath) {
  const auto wheels = [] {
    const JsonReader clip = readerOf(R"({"grade": {"wheels": {"x": "a"}}})", "clips[3]");
    return clip.requireObject("grade").optionalObject("wheels").value();
  };
  const auto listed = [](const char* key) {
    return readerOf(R"({"list": [{"a": 1}, 2, {"a": "x"}], "n": 1})", "doc").elementsOr(key);
  };
  struct Case {
    const char* name;
    std::function<void()> call;
    QString expected;
  };
  const Case cases[] = {
      {"below readers that are gone", [&] { wheels().requireDouble("x"); },
       "clips[3].grade.wheels.x: expected a number"},
      {"below the document itself",
       [] {
         readerOf(R"({"o": {"p": {}}})").requireObject("o").requireObject("p").requireInt("q");
       },
       "o.p.q: missing required key"},
      {"below a reader whose path was asked for",
       [&] {
         const JsonReader w = wheels();
         EXPECT_EQ(w.path(), QStringLiteral("clips[3].grade.wheels"));
         JsonReader(QJsonObject{{"in", QJsonObject{}}}, w.path())
             .requireObject("in")
             .fail("k", "bad");
       },
       "clips[3].grade.wheels.in.k: bad"},
      {"an element's value", [&] { listed("list").at(2).requireDouble("a"); },
       "doc.list[2].a: expected a number"},
      {"an element that is no object", [&] { listed("list").at(1); },
       "doc.list[1]: expected an object"},
      {"a list that is no array", [&] { listed("n"); }, "doc.n: expected an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.call), c.expected);
  }
  EXPECT_EQ(listed("missing").size(), 0);
  EXPECT_EQ(listed("list").at(0).requireDouble("a"), 1.0);
  EXPECT_EQ(listed("list").at(2).path(), QStringLiteral("doc.list[2]"));
}

}  // namespace
