#include "Platform/JsonTextWriter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// What the project file has always held: Qt's writer, then every "/" escaped.
QByteArray qtText(const QJsonObject& o, QJsonDocument::JsonFormat format) {
  return QJsonDocument(o).toJson(format).replace('/', "\\/");
}

// The compact text written token by token, the indented form laid out from
// it and the indented length counted while writing are Qt's.
void expectSameTextAsQt(const QJsonObject& o) {
  const QByteArray indented = qtText(o, QJsonDocument::Indented);
  JsonTextWriter w;
  w.value(o);
  EXPECT_EQ(w.indentedSize(), indented.size());
  EXPECT_FALSE(w.hasNonFinite());
  const QByteArray text = w.take();
  EXPECT_EQ(text, qtText(o, QJsonDocument::Compact));
  EXPECT_EQ(JsonTextWriter::indent(text, indented.size()), indented);
}

TEST(JsonTextWriter, NumbersAreWrittenAsQtWritesThem) {
  const double twoTo53 = 9007199254740992.0;
  struct Case {
    const char* name;
    QJsonValue value;
  };
  const std::vector<Case> cases{
      {"zero", 0.0},
      {"negative zero", -0.0},
      {"whole double", 30.0},
      {"fraction", 0.1},
      {"third", 1.0 / 3.0},
      {"tiny", 1e-7},
      {"smallest subnormal", 5e-324},
      {"large whole double", 1e17},
      {"2^53", twoTo53},
      {"2^53 + 2", twoTo53 + 2},
      {"-2^53 - 2", -twoTo53 - 2},
      {"2^60 as a double", std::ldexp(1.0, 60)},
      {"huge", 1e300},
      {"integer", qint64(42)},
      {"negative integer", qint64(-7)},
      {"largest integer", std::numeric_limits<qint64>::max()},
      {"smallest integer", std::numeric_limits<qint64>::min()},
      {"integer past 2^53", qint64(9007199254740993)},
      {"true", true},
      {"false", false},
      {"null", QJsonValue()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameTextAsQt(QJsonObject{{"n", c.value}, {"list", QJsonArray{c.value, c.value}}});
  }
}

// The number forms over many values of every magnitude: random bit
// patterns, fractions, short decimals, tiny and huge values.
TEST(JsonTextWriter, EveryKindOfDoubleIsWrittenAsQtWritesIt) {
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> spread(-1000, 1000);
  QJsonArray values;
  for (int i = 0; i < 4000; ++i) {
    const quint64 bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.append(any);
    values.append(spread(random));
    values.append(std::round(spread(random) * 1000) / 1000);
    values.append(std::ldexp(spread(random), int(random() % 140) - 70));
  }
  for (const double edge : {1e-5, 1e-4, 0.000123, 123456.5, 1e21, 1.5e16, 1e100, 1e-100, 5e-324,
                            std::numeric_limits<double>::max(), -0.5, 0.1 + 0.2})
    values.append(edge);
  JsonTextWriter w;
  w.value(values);
  const QList<QByteArray> ours = w.take().mid(1).chopped(1).split(',');
  const QList<QByteArray> qts =
      QJsonDocument(values).toJson(QJsonDocument::Compact).mid(1).chopped(1).split(',');
  ASSERT_EQ(ours.size(), qts.size());
  for (qsizetype i = 0; i < qts.size(); ++i) ASSERT_EQ(ours.at(i), qts.at(i)) << "element " << i;
}

TEST(JsonTextWriter, StringsAndKeysAreEscapedAsQtEscapesThem) {
  struct Case {
    const char* name;
    QString text;
  };
  const std::vector<Case> cases{
      {"plain", QStringLiteral("Shot 12")},
      {"empty", QString()},
      {"quote and backslash", QStringLiteral("a \"b\" \\c")},
      {"slashes", QStringLiteral("file:///home/me/a b.mov")},
      {"named controls", QStringLiteral("\b\f\n\r\t")},
      {"other controls", QString::fromUtf16(u"\x01\x1f\x7f")},
      {"two-byte UTF-8", QStringLiteral("café")},
      {"three-byte UTF-8", QString::fromUtf16(u"\u20ac\u4e2d")},
      {"surrogate pair", QString::fromUtf16(u"\U0001F3AC")},
      {"lone high surrogate", QString(QChar(0xd800)) + QStringLiteral("x")},
      {"lone low surrogate", QString(QChar(0xdc00))},
      {"high surrogate at the end", QStringLiteral("x") + QChar(0xdbff)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameTextAsQt(QJsonObject{{c.text.isEmpty() ? QStringLiteral("k") : c.text, c.text},
                                   {"z", QJsonArray{c.text}}});
  }
}

// A key checked once is written as the same key checked at the write: plain
// when it needs no escape, escaped otherwise.
TEST(JsonTextWriter, AKeyCheckedOnceIsWrittenAsTheSameKeyCheckedAtTheWrite) {
  struct Case {
    const char* key;
    bool plain;
  };
  const std::vector<Case> cases{
      {"timelineStart", true}, {"", true},      {"a b-c_1.2", true}, {"a/b", false},
      {"a\"b", false},         {"a\\b", false}, {"tab\t", false},    {"caf\xe9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const QLatin1StringView key(c.key);
    EXPECT_EQ(JsonKey::of(key).plain, c.plain);
    JsonTextWriter checked;
    checked.beginObject();
    checked.key(key);
    checked.value(qint64(1));
    checked.endObject();
    JsonTextWriter plain;
    plain.beginObject();
    plain.key(JsonKey::of(key));
    plain.value(qint64(1));
    plain.endObject();
    EXPECT_EQ(plain.indentedSize(), checked.indentedSize());
    const QByteArray text = plain.take();
    EXPECT_EQ(text, checked.take());
    EXPECT_EQ(text, qtText(QJsonObject{{QString(key), 1}}, QJsonDocument::Compact));
  }
}

TEST(JsonTextWriter, NestingAndEmptyContainersAreLaidOutAsQtLaysThemOut) {
  const QJsonObject empty;
  const QJsonObject nested{
      {"a", QJsonArray{}},
      {"b", QJsonObject{}},
      {"c", QJsonArray{QJsonArray{}, QJsonObject{}, QJsonArray{1, QJsonArray{2, 3}}}},
      {"d", QJsonObject{{"x", QJsonObject{{"y", QJsonObject{{"z", "deep"}}}}}}},
      {"e", QJsonArray{QJsonObject{{"k", 1}, {"j", QJsonArray{"v"}}}}},
  };
  for (const QJsonObject& o : {empty, nested}) expectSameTextAsQt(o);
}

TEST(JsonTextWriter, NonFiniteNumbersAreNotedNotNamed) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    JsonTextWriter w;
    w.beginObject();
    w.key(QLatin1StringView("ok"));
    w.value(1.5);
    w.key(QLatin1StringView("bad"));
    w.value(bad);
    w.endObject();
    EXPECT_TRUE(w.hasNonFinite());
    EXPECT_EQ(w.take(), QByteArray(R"({"ok":1.5,"bad":null})"));
  }
}

// A record list written in parallel runs, as the project encoder writes
// one: empty runs (a project with no markers, say) appended to a writer that
// holds nothing yet add nothing and leave the text whole.
TEST(JsonTextWriter, EmptyRunsAppendNothing) {
  for (const int filled : {0, 1}) {
    SCOPED_TRACE(filled);
    JsonTextWriter w;
    w.beginArray();
    JsonTextWriter first = JsonTextWriter::continuing(w, 0);
    if (filled) first.value(7.0);
    JsonTextWriter empty = JsonTextWriter::continuing(w, filled);
    w.append(std::move(first), filled);
    w.append(std::move(empty), 0);
    w.endArray();
    EXPECT_EQ(w.take(), filled ? QByteArray("[7]") : QByteArray("[]"));
  }
}

}  // namespace
