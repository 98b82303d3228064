// Reading tool inputs: what counts as a number, an integer, a Boolean, text
// and an id, and what counts as absent.

#include "Agent/Executor/ToolInput.h"

#include <QJsonArray>
#include "Agent/Executor/ExecutorTestSupport.h"
#include "Engine/Model/ModelJson.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using exectest::objectOf;

TEST(ToolInput, NumbersIntegersAndBooleansByJsonType) {
  struct Case {
    const char* name;
    const char* input;  // the value sits under "v"
    std::optional<double> number;
    std::optional<qint64> integer;
    std::optional<bool> boolean;
  };
  const Case cases[] = {
      {"whole number", R"({"v": 12})", 12, 12, std::nullopt},
      {"written with a fraction", R"({"v": 12.0})", 12, 12, std::nullopt},
      {"fraction truncates toward zero", R"({"v": 1.9})", 1.9, 1, std::nullopt},
      {"negative fraction truncates toward zero", R"({"v": -1.9})", -1.9, -1, std::nullopt},
      {"number written as text", R"({"v": "12"})", std::nullopt, std::nullopt, std::nullopt},
      {"fraction written as text", R"({"v": "2.5"})", std::nullopt, std::nullopt, std::nullopt},
      {"true reads as 1 where a number is asked", R"({"v": true})", 1, 1, true},
      {"false", R"({"v": false})", 0, 0, false},
      {"Boolean written as text", R"({"v": "true"})", std::nullopt, std::nullopt, std::nullopt},
      {"null", R"({"v": null})", std::nullopt, std::nullopt, std::nullopt},
      {"missing", R"({"w": 3})", std::nullopt, std::nullopt, std::nullopt},
      {"array", R"({"v": [3]})", std::nullopt, std::nullopt, std::nullopt},
      {"beyond the 64-bit range", R"({"v": 1e30})", 1e30, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject input = objectOf(c.input);
    EXPECT_EQ(ToolInput::number(input, "v"), c.number);
    EXPECT_EQ(ToolInput::integer(input, "v"), c.integer);
    EXPECT_EQ(ToolInput::boolean(input, "v"), c.boolean);
  }
}

TEST(ToolInput, TextIsTakenAsItStands) {
  const QJsonObject input = objectOf(R"({"a": " Summary ", "b": 3, "c": ""})");
  EXPECT_EQ(ToolInput::text(input, "a"), QStringLiteral(" Summary "));
  EXPECT_EQ(ToolInput::text(input, "b"), std::nullopt);
  EXPECT_EQ(ToolInput::text(input, "c"), QString());
  EXPECT_EQ(ToolInput::text(input, "d"), std::nullopt);
}

TEST(ToolInput, IdsByIdentifierAndByText) {
  const QUuid clip = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  const QString upper = uuidText(clip);
  struct Case {
    const char* name;
    QString text;
    bool byIdentifier;  // found when parsed as a UUID
    bool byText;        // found when compared as text
  };
  const Case cases[] = {
      {"canonical upper case", upper, true, true},
      {"lower case", upper.toLower(), true, false},
      {"mixed case", QStringLiteral("6f9619ff-8B86-D011-B42D-00C04FC964FF"), true, false},
      {"hyphens removed", QString(upper).remove(u'-'), false, false},
      {"braces", u'{' + upper + u'}', false, false},
      {"trailing blank", upper + u' ', false, false},
      {"one digit short", upper.left(35), false, false},
      {"not hexadecimal", QStringLiteral("6G9619FF-8B86-D011-B42D-00C04FC964FF"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject input{{"clipId", c.text}};
    EXPECT_EQ(ToolInput::id(input, "clipId") == clip, c.byIdentifier);
    const std::optional<QString> asText = ToolInput::idText(input, "clipId");
    ASSERT_TRUE(asText.has_value());
    EXPECT_EQ(ToolInput::matchesIdText(*asText, clip), c.byText);
  }
  EXPECT_EQ(ToolInput::id(QJsonObject{{"clipId", 7}}, "clipId"), std::nullopt);
  EXPECT_EQ(ToolInput::idText(QJsonObject{{"clipId", 7}}, "clipId"), std::nullopt);
}

TEST(ToolInput, IdListsKeepValidIdsOnce) {
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  const QString aText = uuidText(a);
  struct Case {
    const char* name;
    QJsonValue value;
    QList<QUuid> ids;
  };
  const Case cases[] = {
      {"one text that is no id and one valid id", QJsonArray{"not-a-uuid", aText}, {a}},
      {"only texts that are no ids", QJsonArray{"x", "y"}, {}},
      {"empty array", QJsonArray{}, {}},
      {"duplicates collapse, either case", QJsonArray{aText, uuidText(b), aText.toLower()}, {a, b}},
      {"non-string elements are dropped", QJsonArray{3, QJsonValue::Null, aText}, {a}},
      {"a single string is not a list", QJsonValue(aText), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToolInput::idList(QJsonObject{{"clipIds", c.value}}, "clipIds"), c.ids);
  }
}

}  // namespace

TEST(ToolInput, TextListsAndClampedNumbers) {
  const QJsonObject input{{"texts", QJsonArray{"a", "b", "a"}},
                          {"mixed", QJsonArray{"a", 1}},
                          {"empty", QJsonArray{}},
                          {"big", 500},
                          {"small", -3.7},
                          {"text", "9"}};
  EXPECT_EQ(ToolInput::textList(input, "texts"), (QStringList{"a", "b", "a"}));
  EXPECT_FALSE(ToolInput::textList(input, "mixed"));
  EXPECT_EQ(ToolInput::textList(input, "empty"), QStringList{});
  EXPECT_FALSE(ToolInput::textList(input, "text"));
  EXPECT_EQ(ToolInput::clampedInteger(input, "big", 20, 1, 50), 50);
  EXPECT_EQ(ToolInput::clampedInteger(input, "small", 20, 1, 50), 1);
  EXPECT_EQ(ToolInput::clampedInteger(input, "text", 20, 1, 50), 20) << "text is no number";
  EXPECT_EQ(ToolInput::clampedInteger(QJsonObject{{"n", 1e300}}, "n", 5, 1, 10), 10);
  EXPECT_DOUBLE_EQ(ToolInput::clamped(input, "small", 0.5, 0, 1), 0);
  EXPECT_DOUBLE_EQ(ToolInput::clamped(input, "missing", 0.5, 0, 1), 0.5);
}
