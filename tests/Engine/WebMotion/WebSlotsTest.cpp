#include "Engine/WebMotion/WebSlots.h"

#include <gtest/gtest.h>

namespace {

using WebSlots::ColorSlot;
using WebSlots::TextSlot;

TEST(WebSlots, TextSlotsFollowTheMarkAndEndAtTheFirstClosingTagOfTheirName) {
  struct Case {
    const char* name;
    QString html;
    QList<TextSlot> expected;
  } cases[] = {
      {"tags removed",
       R"(<h1 data-qor-text="Title">Hello <b>world</b></h1>)",
       {{"Title", "Hello world"}}},
      {"attribute among others, spaces around =",
       R"(<p class="x" data-qor-text = "Sub" id="s">Words</p>)",
       {{"Sub", "Words"}}},
      {"single quotes are no mark", R"(<h1 data-qor-text='Title'>Hello</h1>)", {}},
      {"a dashed element name is no slot", R"(<my-el data-qor-text="A">x</my-el>)", {}},
      {"a nested element of the same name ends the slot",
       R"(<div data-qor-text="A"><div>x</div>y</div>)",
       {{"A", "x"}}},
      {"several lines, trimmed, inner breaks kept",
       "<p data-qor-text=\"L\">\n  one\ntwo  \n</p>",
       {{"L", "one\ntwo"}}},
      {"an escaped ampersand before lt; reads as &lt;",
       R"(<p data-qor-text="E">a &amp;lt; b &lt; c&nbsp;d</p>)",
       {{"E", "a &lt; b < c d"}}},
      {"document order",
       R"(<p data-qor-text="B">2</p><h2 data-qor-text="A">1</h2>)",
       {{"B", "2"}, {"A", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebSlots::textSlots(c.html), c.expected);
  }
}

TEST(WebSlots, SettingATextReplacesOnlyThatSlotsContentEscaped) {
  const QString doc =
      R"(<h1 data-qor-text="Title">Hello <b>world</b></h1><p data-qor-text="S">s</p>)";
  EXPECT_EQ(WebSlots::settingText(doc, 0, "Hi"),
            R"(<h1 data-qor-text="Title">Hi</h1><p data-qor-text="S">s</p>)");
  const QString escaped = WebSlots::settingText(doc, 1, "a<b & c");
  EXPECT_TRUE(escaped.contains(R"(<p data-qor-text="S">a&lt;b &amp; c</p>)"))
      << escaped.toStdString();
  EXPECT_EQ(WebSlots::textSlots(escaped)[1].value, "a<b & c");
  EXPECT_EQ(WebSlots::settingText(doc, 2, "x"), doc);
  EXPECT_EQ(WebSlots::settingText(doc, -1, "x"), doc);
  const QString nested = R"(<div data-qor-text="A"><div>x</div>y</div>)";
  EXPECT_EQ(WebSlots::settingText(nested, 0, "z"), R"(<div data-qor-text="A">z</div>y</div>)");
  // Quotes are escaped too, and the slot reads back as typed.
  const QString quoted = WebSlots::settingText(doc, 1, R"(Say "hi" & it's <ok>)");
  EXPECT_TRUE(quoted.contains(R"(>Say &quot;hi&quot; &amp; it&#39;s &lt;ok&gt;</p>)"))
      << quoted.toStdString();
  EXPECT_EQ(WebSlots::textSlots(quoted)[1].value, R"(Say "hi" & it's <ok>)");
}

TEST(WebSlots, EscapingCoversEveryCharacterThatEndsAnAttributeOrOpensATag) {
  EXPECT_EQ(WebSlots::escapeHtml(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  EXPECT_EQ(WebSlots::escapeHtml("&amp;"), "&amp;amp;");  // never double-decoded
  EXPECT_EQ(WebSlots::escapeHtml(QString::fromUtf8("plain — ü")), QString::fromUtf8("plain — ü"));
}

TEST(WebSlots, ColourVariablesAreReadOncePerNameAndSetEverywhere) {
  const QString doc =
      ":root { --qor-accent: #f1ece5; --qor-ink:#000; --qor-soft: rgb(1,2,3); --qor-v: "
      "var(--x) }\n@media (x) { :root { --qor-accent:#abcdef } }";
  EXPECT_EQ(WebSlots::colorSlots(doc), (QList<ColorSlot>{{"accent", "#F1ECE5"}, {"ink", "#000"}}));
  const QString set = WebSlots::settingColor(doc, "accent", "112233");
  EXPECT_EQ(set.count("--qor-accent: #112233"), 1);
  EXPECT_EQ(set.count("--qor-accent:#112233"), 1);
  EXPECT_EQ(WebSlots::settingColor(doc, "soft", "#123456"), doc) << "rgb() is no colour slot";
  EXPECT_EQ(WebSlots::settingColor(doc, "ink", "#$1\\"), QString(doc).replace("#000", "#$1\\"))
      << "the value is taken literally";
}

TEST(WebSlots, UnmarkedTextCountsLettersShownInTheBody) {
  struct Case {
    const char* name;
    QString html;
    bool unmarked;
  } cases[] = {
      {"words in the body", "<html><body><h1>Hello</h1></body></html>", true},
      {"one slot anywhere", R"(<body><h1>Hello</h1><i data-qor-text="x">y</i></body>)", false},
      {"no body tag", "<h1>Hello</h1>", false},
      {"script and style do not count",
       "<BODY><script>var words = 1;</script><style>p{color:red}</style> 12 </BODY>", false},
      {"the body tag's attributes do not count", R"(<body class="lots of words">ab</body>)", false},
      {"letters of any script", "<body>\u00e9\u4e2d\u0416</body>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebSlots::hasUnmarkedText(c.html), c.unmarked);
  }
}

TEST(WebSlots, OverrideRulesAreWrittenReadAndRemoved) {
  const QString bare = "<html><body><h1 data-qor-text=\"Title\">Hi</h1></body></html>";
  QString doc = WebSlots::settingOverride(bare, "Title", "font-size", QString("48px"));
  doc = WebSlots::settingOverride(doc, "Title", "color", QString("#FF0000"));
  EXPECT_TRUE(
      doc.contains("\n<style data-qor-overrides>\n[data-qor-text=\"Title\"],[data-qor="
                   "\"Title\"]{color:#FF0000 !important;font-size:48px !important}\n"
                   "</style>\n</body>"))
      << doc.toStdString();
  EXPECT_EQ(WebSlots::overrides(doc, "Title"),
            (QMap<QString, QString>{{"color", "#FF0000"}, {"font-size", "48px"}}));
  // Another label gets its own rule; removing every property removes the block.
  doc = WebSlots::settingOverride(doc, "say \"hi\"", "translate", QString("3px 4px"));
  EXPECT_TRUE(doc.contains(
      R"([data-qor-text="say \"hi\""],[data-qor="say \"hi\""]{translate:3px 4px !important})"));
  for (const QString& p : {QString("color"), QString("font-size")})
    doc = WebSlots::settingOverride(doc, "Title", p, std::nullopt);
  doc = WebSlots::settingOverride(doc, "say \"hi\"", "translate", std::nullopt);
  EXPECT_FALSE(doc.contains("data-qor-overrides"));
  EXPECT_TRUE(WebSlots::overrides(doc, "Title").isEmpty());
  EXPECT_EQ(WebSlots::settingOverride(bare, "Title", "color", std::nullopt), bare);

  // Without </body> and </html> the block goes at the end.
  EXPECT_TRUE(
      WebSlots::settingOverride("<p>x</p>", "A", "color", QString("red")).endsWith("</style>\n"));
  // A hand-written rule with a space before "{" is not found: a second rule follows.
  const QString hand =
      "<style data-qor-overrides>[data-qor-text=\"A\"],[data-qor=\"A\"] {color:red}</style>";
  EXPECT_TRUE(WebSlots::overrides(hand, "A").isEmpty());
  EXPECT_EQ(
      WebSlots::settingOverride(hand, "A", "color", QString("blue")).count("[data-qor=\"A\"]"), 2);
  // Values keep their colons; a declaration without ":" is ignored.
  const QString odd =
      "<style data-qor-overrides>[data-qor-text=\"A\"],[data-qor=\"A\"]{x: a:b !important;junk;y:1"
      "}</style>";
  EXPECT_EQ(WebSlots::overrides(odd, "A"), (QMap<QString, QString>{{"x", "a:b"}, {"y", "1"}}));
}

TEST(WebSlots, HexFromCSS) {
  struct Case {
    const char* css;
    std::optional<QString> hex;
  } cases[] = {
      {"#abc", "#AABBCC"},
      {" #abc\t", "#AABBCC"},
      {"#aabbcc", "#AABBCC"},
      {"#aabbcc80", "#AABBCC"},
      {"#12345", std::nullopt},
      {"#12345g", std::nullopt},
      {"#ggg", std::nullopt},
      {"#+12345", std::nullopt},
      {"#aabbcc00", std::nullopt},
      {"#aabbcczz", std::nullopt},
      {"rgb(255, 0, 128)", "#FF0080"},
      {"rgba(0,0,0,0)", std::nullopt},
      {"rgba(0, 0, 0, 0.5)", "#000000"},
      {"rgb(10 20 30 / 50%)", "#0A141E"},
      {"rgb(0.5, 1.5, 254.5)", "#0102FF"},
      {"hsl(120, 50%, 50%)", std::nullopt},
      {"transparent", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(WebSlots::hexFromCSS(c.css), c.hex);
  }
}

}  // namespace
