#include "Agent/Model/StreamEventFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

// Whatever the quick reader accepts, Qt's reader reads the same way; what it
// declines goes to Qt's reader, so it must decline every text it cannot read
// exactly as Qt does.
TEST(StreamEventFields, QuickReaderAgreesWithQtOrDeclines) {
  struct Case {
    const char* name;
    QByteArray json;
    bool quick;  // the quick reader takes it
  };
  const Case cases[] = {
      {"text delta",
       R"({"type":"content_block_delta","index":3,"delta":{"type":"text_delta","text":"Hi"}})",
       true},
      {"white space everywhere, keys in any order",
       " \t{ \"delta\" : {\"text\" :\"a\", \"type\":\"text_delta\"} "
       ",\r\n\"index\":0,\"type\":\"x\"}\n",
       true},
      {"escapes", R"({"type":"t","delta":{"text":"\"\\\/\b\f\n\r\t\u00e9\u0000"}})", true},
      {"lone surrogate halves",
       R"({"type":"t","delta":{"partial_json":"a\ud83c","thinking":"\udfacb"}})", true},
      {"raw multibyte UTF-8",
       "{\"type\":\"t\",\"delta\":{\"text\":\"caf\xc3\xa9 \xf0\x9f\x8e\xac\"}}", true},
      {"every delta field and plain values of other kinds",
       R"({"type":"t","index":-0.5e1,"x":null,"y":true,"z":false,"delta":{"type":"d","text":"1",
          "partial_json":"2","thinking":"3","signature":"4","n":1,"m":null,"q":"?"}})",
       true},
      {"fields of the wrong kind", R"({"type":"t","index":"1","delta":{"type":7,"text":null}})",
       true},
      {"delta that is not an object", R"({"type":"t","delta":"text_delta","index":1})", true},
      {"ping", R"({"type": "ping"})", true},
      {"empty strings and objects", R"({"type":"","delta":{}})", true},
      {"large and exponent indexes", R"({"type":"t","index":1e300,"delta":{"type":"x"}})", true},
      // Declined: Qt decides.
      {"duplicate type", R"({"type":"a","type":"b"})", false},
      {"duplicate delta text", R"({"type":"a","delta":{"text":"x","text":"y"}})", false},
      {"escaped key", R"({"typ\u0065":"a"})", false},
      {"nested object outside delta", R"({"type":"a","usage":{"n":1}})", false},
      {"array value", R"({"type":"a","x":[]})", false},
      {"object inside delta", R"({"type":"a","delta":{"citation":{}}})", false},
      {"no type", R"({"index":1})", false},
      {"type not a string", R"({"type":1})", false},
      {"byte order mark inside a string", "{\"type\":\"\xef\xbb\xbfx\"}", false},
      {"invalid UTF-8", "{\"type\":\"a\",\"delta\":{\"text\":\"\xc0\xaf\"}}", false},
      {"invalid UTF-8 in a key", "{\"type\":\"a\",\"\xc0\xaf\":1}", false},
      {"encoded surrogate", "{\"type\":\"a\",\"delta\":{\"text\":\"\xed\xa0\x80\"}}", false},
      {"raw control character", "{\"type\":\"a\x01\"}", false},
      {"unknown escape", R"({"type":"\x"})", false},
      {"short unicode escape", R"({"type":"\u12"})", false},
      {"leading zero", R"({"type":"a","index":01})", false},
      {"bare fraction point", R"({"type":"a","index":1.})", false},
      {"out of range number", R"({"type":"a","index":1e400})", false},
      {"trailing text", R"({"type":"a"} x)", false},
      {"two objects", "{\"type\":\"a\"}\n{\"type\":\"b\"}", false},
      {"unterminated", R"({"type":"a")", false},
      {"misspelt literal", R"({"type":"a","x":nul})", false},
      {"trailing comma", R"({"type":"a",})", false},
      {"not an object", R"(["type"])", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StreamEventFields> quick = readEventFieldsQuickly(c.json);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (!quick) continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(c.json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(*quick, eventFields(doc.object()));
  }
}
