#include "Agent/Model/MessagesWire.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QJsonArray array(const char* json) { return QJsonDocument::fromJson(json).array(); }

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Indexes of the messages whose last block carries a cache mark.
QList<int> markedTurns(const QJsonArray& messages) {
  QList<int> out;
  for (int i = 0; i < messages.size(); ++i) {
    const QJsonArray content = messages[i].toObject()["content"].toArray();
    for (int b = 0; b < content.size(); ++b) {
      if (!content[b].toObject().contains("cache_control")) continue;
      EXPECT_EQ(b, content.size() - 1) << "mark not on the last block of message " << i;
      EXPECT_EQ(content[b].toObject()["cache_control"].toObject(), MessagesWire::cacheMark());
      out << i;
    }
  }
  return out;
}

}  // namespace

TEST(MessagesWire, CacheMarksGoOnTheThreeNewestUserTurns) {
  struct Case {
    const char* name;
    const char* history;
    QList<int> marked;
  };
  const Case cases[] = {
      {"three user turns then an assistant turn",
       R"([{"role":"user","content":"a"},{"role":"user","content":"b"},{"role":"user","content":"c"},
           {"role":"assistant","content":[{"type":"text","text":"x"}]}])",
       {0, 1, 2}},
      {"five user turns: only the three newest",
       R"([{"role":"user","content":"1"},{"role":"assistant","content":"r"},{"role":"user","content":"2"},
           {"role":"user","content":"3"},{"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":"{}"}]},
           {"role":"user","content":"5"}])",
       {3, 4, 5}},
      {"an empty block array is skipped without using a mark",
       R"([{"role":"user","content":"1"},{"role":"user","content":"2"},{"role":"user","content":"3"},{"role":"user","content":[]}])",
       {0, 1, 2}},
      {"old marks are dropped",
       R"([{"role":"user","content":[{"type":"text","text":"a","cache_control":{"type":"ephemeral"}},{"type":"text","text":"b"}]},
           {"role":"assistant","content":[{"type":"text","text":"x","cache_control":{"type":"ephemeral"}}]},
           {"role":"user","content":"c"},{"role":"user","content":"d"},{"role":"user","content":"e"}])",
       {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonArray history = array(c.history);
    const QJsonArray sent = MessagesWire::markedMessages(history);
    EXPECT_EQ(markedTurns(sent), c.marked);
    for (const QJsonValue& m : sent) EXPECT_TRUE(m.toObject()["content"].isArray());
    EXPECT_EQ(history, array(c.history));  // the caller's history is untouched
  }
}

TEST(MessagesWire, StepBodyByModel) {
  const QJsonArray tools =
      array(R"([{"name":"undo","description":"Undo","input_schema":{"type":"object"}}])");
  const QJsonArray history = array(R"([{"role":"user","content":"hi"}])");

  const QJsonObject haiku =
      MessagesWire::stepBody("sys", tools, history, "high", "claude-haiku-4-5-20251001", "mapped");
  EXPECT_EQ(haiku["model"].toString(), "mapped");
  EXPECT_EQ(haiku["max_tokens"].toInt(), 8192);
  EXPECT_FALSE(haiku.contains("thinking"));
  EXPECT_FALSE(haiku.contains("output_config"));
  EXPECT_EQ(haiku["stream"], true);
  EXPECT_EQ(haiku["tools"].toArray(), tools);
  EXPECT_EQ(
      haiku["system"].toArray(),
      array(R"([{"type":"text","text":"sys","cache_control":{"type":"ephemeral","ttl":"1h"}}])"));

  const QJsonObject sonnet =
      MessagesWire::stepBody("sys", tools, history, "high", "claude-sonnet-5", "claude-sonnet-5");
  EXPECT_EQ(sonnet["max_tokens"].toInt(), 32000);
  EXPECT_EQ(sonnet["thinking"].toObject(), object(R"({"type":"adaptive"})"));
  EXPECT_EQ(sonnet["output_config"].toObject(), object(R"({"effort":"high"})"));
}

TEST(MessagesWire, CompleteBodyIsPlain) {
  EXPECT_EQ(
      MessagesWire::completeBody("sys", "question", "m", 200),
      object(
          R"({"model":"m","max_tokens":200,"system":"sys","messages":[{"role":"user","content":"question"}]})"));
}

TEST(MessagesWire, ToolResultBlocks) {
  EXPECT_EQ(MessagesWire::toolResultBlock(object(R"({"ok": true})"), "t1"),
            object(R"({"type":"tool_result","tool_use_id":"t1","content":"{\"ok\":true}"})"));
  EXPECT_EQ(MessagesWire::toolResultBlock(QJsonValue(), "t2")["content"].toString(), "{}");
  EXPECT_EQ(MessagesWire::imageToolResultBlock("QUJD", "image/png", "frame at 2 s", "t3"),
            object(R"({"type":"tool_result","tool_use_id":"t3","content":[
                {"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUJD"}},
                {"type":"text","text":"frame at 2 s"}]})"));
  EXPECT_EQ(
      MessagesWire::imageToolResultBlock("QUJD", "image/png", "", "t4")["content"].toArray(),
      array(
          R"([{"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUJD"}}])"));
}

// The service refuses an empty text block anywhere in a request; everything
// else, a signed thinking block without text included, goes out unchanged.
TEST(MessagesWire, NoEmptyTextIsSent) {
  struct Case {
    const char* name;
    const char* history;
    const char* sent;  // without cache marks
  };
  const Case cases[] = {
      {"an empty string message is left out",
       R"([{"role":"user","content":"a"},{"role":"user","content":""}])",
       R"([{"role":"user","content":[{"type":"text","text":"a"}]}])"},
      {"empty text blocks are left out of a message that keeps others",
       R"([{"role":"assistant","content":[{"type":"text","text":""},{"type":"text"},
              {"type":"thinking","thinking":"","signature":"sig"},
              {"type":"tool_use","id":"t1","name":"undo","input":{}}]}])",
       R"([{"role":"assistant","content":[{"type":"thinking","thinking":"","signature":"sig"},
              {"type":"tool_use","id":"t1","name":"undo","input":{}}]}])"},
      {"a message of empty text blocks only is left out",
       R"([{"role":"user","content":"a"},{"role":"assistant","content":[{"type":"text","text":""}]}])",
       R"([{"role":"user","content":[{"type":"text","text":"a"}]}])"},
      {"an empty tool result loses its content key; an empty caption goes",
       R"([{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":""},
              {"type":"tool_result","tool_use_id":"t2","content":[{"type":"text","text":""}]},
              {"type":"tool_result","tool_use_id":"t3","content":[
                  {"type":"image","source":{"type":"base64","media_type":"image/png","data":"QQ"}},
                  {"type":"text","text":""}]}]}])",
       R"([{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1"},
              {"type":"tool_result","tool_use_id":"t2"},
              {"type":"tool_result","tool_use_id":"t3","content":[
                  {"type":"image","source":{"type":"base64","media_type":"image/png","data":"QQ"}}]}]}])"},
      {"an empty block array stays as it was",
       R"([{"role":"user","content":"a"},{"role":"user","content":[]}])",
       R"([{"role":"user","content":[{"type":"text","text":"a"}]},{"role":"user","content":[]}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonArray sent = MessagesWire::markedMessages(array(c.history));
    for (qsizetype i = 0; i < sent.size(); ++i) {  // marks are checked elsewhere
      QJsonObject message = sent[i].toObject();
      QJsonArray content = message["content"].toArray();
      for (qsizetype b = 0; b < content.size(); ++b) {
        QJsonObject block = content[b].toObject();
        block.remove("cache_control");
        content[b] = block;
      }
      message["content"] = content;
      sent[i] = message;
    }
    EXPECT_EQ(sent, array(c.sent));
  }
}
