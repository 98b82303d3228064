// What a bubble derives from its entry and how it lays out: trail headers,
// compressed steps, inline Markdown, user links and notices.

#include "UI/Chat/BubbleText.h"
#include "UI/Chat/ChatBubbleLayout.h"

#include <gtest/gtest.h>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

TEST(BubbleText, TrailHeader) {
  struct Case {
    const char* name;
    QStringList chips;
    std::optional<double> worked;
    QString header;
  };
  const QStringList three{"a", "b", "c"};
  const Case cases[] = {
      {"one step, no time", {"Cut"}, std::nullopt, "Cut"},
      {"one step with a time", {"Cut"}, 30.0, "Cut"},
      {"steps without a time", {"A", "A", "B", "A"}, std::nullopt, "4 edits"},
      {"no steps", {}, std::nullopt, "0 edits"},
      {"under a second", three, 0.4, "Worked for 1s · 3 steps"},
      {"just under a minute", three, 59.9, "Worked for 59s · 3 steps"},
      {"a minute", three, 60.0, "Worked for 1m 0s · 3 steps"},
      {"minutes and seconds",
       {"a", "b", "c", "d", "e", "f", "g"},
       125.0,
       "Worked for 2m 5s · 7 steps"},
      {"no hours unit", three, 3725.0, "Worked for 62m 5s · 3 steps"},
      {"not a number", three, std::nan(""), "Worked for 1s · 3 steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BubbleText::trailHeader(c.chips, c.worked), c.header);
  }
}

TEST(BubbleText, CompressedChipsGroupAdjacentRuns) {
  EXPECT_EQ(BubbleText::compressedChips({}), QStringList{});
  EXPECT_EQ(BubbleText::compressedChips({"A", "A", "B", "A"}), (QStringList{"A ×2", "B", "A"}));
  EXPECT_EQ(BubbleText::compressedChips({"L", "L", "L", "l"}), (QStringList{"L ×3", "l"}));
}

// Steps that failed, were refused or never ran are named as such and left
// out of the count of what was done.
TEST(BubbleText, StepsThatDidNotDoTheirWorkSayWhat) {
  struct Case {
    const char* name;
    QStringList chips;
    QStringList failures;
    std::optional<double> worked;
    QString header;
    QStringList lines;
  };
  const QString music = "Composing \u201cWarm lo-fi\u201d";
  const QString progress = "Composing 42s of music \u2014 usually under a minute";
  const Case cases[] = {
      {"a refused cut alone",
       {"Cutting at 3.0s"},
       {"refused"},
       std::nullopt,
       "Cutting at 3.0s \u2014 refused",
       {"Cutting at 3.0s \u2014 refused"}},
      {"music failing twice, then the guard",
       {music, progress, music, progress, music},
       {"failed", "failed", "failed", "failed", "refused"},
       std::nullopt,
       "0 edits \u00b7 4 failed \u00b7 1 refused",
       {music + " \u2014 failed", progress + " \u2014 failed", music + " \u2014 failed",
        progress + " \u2014 failed", music + " \u2014 refused"}},
      {"equal labels with other outcomes are other runs",
       {"A", "A", "A", "B"},
       {"", "failed", "failed"},
       std::nullopt,
       "2 edits \u00b7 2 failed",
       {"A", "A \u00d72 \u2014 failed", "B"}},
      {"one done, with a worked time",
       {"A", "B", "C"},
       {"", "not run", "not run"},
       14.0,
       "Worked for 14s \u00b7 1 step \u00b7 2 not run",
       {"A", "B \u2014 not run", "C \u2014 not run"}},
      {"marks of an older file that are all empty",
       {"A", "B"},
       {"", ""},
       std::nullopt,
       "2 edits",
       {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BubbleText::trailHeader(c.chips, c.worked, c.failures), c.header);
    EXPECT_EQ(BubbleText::compressedChips(c.chips, c.failures), c.lines);
  }
}

TEST(BubbleText, InlineMarkdownKeepsBlockSyntaxLiteral) {
  struct Case {
    const char* name;
    QString source;
    QString shown;
  };
  const Case cases[] = {
      {"heading and list stay", "# Plan\n- **cut** the intro\n- add *music*",
       "# Plan\n- cut the intro\n- add music"},
      {"numbered list and quote", "1. first\n> quoted", "1. first\n> quoted"},
      {"leading spaces kept", "    four in", "    four in"},
      {"blank line kept", "a\n\nb", "a\n \nb"},
      {"code span", "run `split_clip` now", "run split_clip now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    BubbleText::setInlineMarkdown(doc, c.source);
    QString shown = doc.toPlainText();
    shown.replace(QChar(0x00A0), ' ');
    shown.replace(QChar::LineSeparator, '\n');
    shown.replace(QChar::ParagraphSeparator, '\n');
    EXPECT_EQ(shown, c.shown);
  }
  // Strong emphasis is styled, the dash is not a list.
  QTextDocument doc;
  BubbleText::setInlineMarkdown(doc, "- **cut** it");
  EXPECT_FALSE(doc.begin().textList());
  QTextCursor at(&doc);
  at.setPosition(3);  // inside "cut"
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

TEST(ChatBubbleLayout, ShowsWhatTheEntryCarries) {
  AgentChatEntry notice = AgentChatEntry::assistant("stopped", true);
  notice.toolChips = {"a", "b"};
  notice.contextLabel = "x";
  const auto n = ChatBubbleLayout::make(notice, 400, true);
  EXPECT_EQ(n.kind, ChatBubbleLayout::Kind::notice);
  EXPECT_TRUE(n.trailHeader.isEmpty());
  EXPECT_TRUE(n.contextChip.isNull());

  // A user message of only a link: no text, one pill.
  const auto onlyLink =
      ChatBubbleLayout::make(AgentChatEntry::user("https://youtu.be/abcdefghijk"), 400, false);
  EXPECT_FALSE(onlyLink.text);
  ASSERT_EQ(onlyLink.linkPills.size(), 1);
  EXPECT_EQ(onlyLink.linkPills[0].second, QUrl("https://youtu.be/abcdefghijk"));

  // Text and two links: the text without them, then two pills in order.
  const auto twoLinks = ChatBubbleLayout::make(
      AgentChatEntry::user("https://vimeo.com/2 like these https://youtu.be/oneoneoneon"), 400,
      false);
  ASSERT_TRUE(twoLinks.text);
  EXPECT_EQ(twoLinks.text->toPlainText(), "like these");
  ASSERT_EQ(twoLinks.linkPills.size(), 2);
  EXPECT_EQ(twoLinks.linkPills[0].second, QUrl("https://vimeo.com/2"));
  EXPECT_LE(twoLinks.textBlock.width(), 280);
  EXPECT_NEAR(twoLinks.textBlock.right(), 400 - 16, 0.5);  // trailing edge

  // A context label shows a chip above a user bubble, never on a reply.
  const auto user = ChatBubbleLayout::make(AgentChatEntry::user("hi", QString("Clip")), 400, false);
  EXPECT_FALSE(user.contextChip.isNull());
  EXPECT_LT(user.contextChip.bottom(), user.textBlock.top());
  AgentChatEntry reply = AgentChatEntry::assistant("done");
  reply.contextLabel = "Clip";
  reply.toolChips = {"A"};
  const auto r = ChatBubbleLayout::make(reply, 400, false);
  EXPECT_TRUE(r.contextChip.isNull());
  EXPECT_EQ(r.trailHeader, "A");
  EXPECT_FALSE(r.chevron);
  EXPECT_NEAR(r.textBlock.left(), 16, 0.5);
  EXPECT_GT(r.trailHeaderRect.top(), r.textBlock.bottom());
  const auto opened = ChatBubbleLayout::make(reply, 400, true);
  EXPECT_EQ(opened.steps, QStringList{"A"});
  EXPECT_GT(opened.height, r.height);
}

}  // namespace
