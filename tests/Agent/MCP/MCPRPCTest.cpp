// JSON-RPC 2.0 messages of the loopback endpoint: decoding one message, the
// error, response and progress objects, and the protocol version choice.

#include "Agent/MCP/MCPRPC.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using Kind = MCPRPC::Inbound::Kind;

TEST(MCPRPC, DecodeTable) {
  struct Case {
    const char* name;
    QByteArray body;
    Kind kind;
    int code;
    const char* message;
  };
  const Case refusals[] = {
      {"empty body", "", Kind::invalid, -32700, "Parse error"},
      {"bare number", "42", Kind::invalid, -32700, "Parse error"},
      {"truncated", "{\"method\": \"ping\"", Kind::invalid, -32700, "Parse error"},
      {"batch of one", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", Kind::invalid,
       -32600, "batching not supported"},
      {"numeric method", "{\"id\":1,\"method\":3}", Kind::invalid, -32600, "Invalid Request"},
      {"no method", "{\"id\":1}", Kind::invalid, -32600, "Invalid Request"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    const MCPRPC::Inbound in = MCPRPC::decode(c.body);
    EXPECT_EQ(in.kind, c.kind);
    EXPECT_EQ(in.code, c.code);
    EXPECT_EQ(in.message, c.message);
  }

  const MCPRPC::Inbound nullID = MCPRPC::decode("{\"id\":null,\"method\":\"ping\"}");
  EXPECT_EQ(nullID.kind, Kind::request);
  EXPECT_TRUE(nullID.id.isNull());
  const MCPRPC::Inbound note =
      MCPRPC::decode("{\"jsonrpc\":\"1.0\",\"method\":\"notifications/initialized\"}");
  EXPECT_EQ(note.kind, Kind::notification);
  EXPECT_EQ(note.method, "notifications/initialized");
  // No "jsonrpc", params as an array, a string id kept as a string.
  const MCPRPC::Inbound loose = MCPRPC::decode("{\"id\":\"a\",\"method\":\"x\",\"params\":[1]}");
  EXPECT_EQ(loose.kind, Kind::request);
  EXPECT_EQ(loose.id, QJsonValue("a"));
  EXPECT_TRUE(loose.params.isEmpty());
  const MCPRPC::Inbound full =
      MCPRPC::decode("{\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"seek\"}}");
  EXPECT_EQ(full.id, QJsonValue(7));
  EXPECT_EQ(full.params, (QJsonObject{{"name", "seek"}}));
}

TEST(MCPRPC, ErrorWrapAndProgressObjects) {
  EXPECT_EQ(MCPRPC::error(QJsonValue::Null, -32700, "Parse error"),
            (QJsonObject{{"jsonrpc", "2.0"},
                         {"id", QJsonValue::Null},
                         {"error", QJsonObject{{"code", -32700}, {"message", "Parse error"}}}}));
  EXPECT_EQ(MCPRPC::wrap(1, {{"error", "The bridge is off"}, {"result", 2}}),
            MCPRPC::error(1, -32000, "The bridge is off"));
  EXPECT_EQ(MCPRPC::wrap("x", {{"error", 5}, {"result", QJsonArray{1}}, {"other", true}}),
            (QJsonObject{{"jsonrpc", "2.0"}, {"id", "x"}, {"result", QJsonArray{1}}}));
  EXPECT_EQ(MCPRPC::wrap(2, {}),
            (QJsonObject{{"jsonrpc", "2.0"}, {"id", 2}, {"result", QJsonObject{}}}));
  const QJsonObject numeric = MCPRPC::progressNotification(12, 3, "export_video · 15s");
  EXPECT_EQ(numeric, (QJsonObject{{"jsonrpc", "2.0"},
                                  {"method", "notifications/progress"},
                                  {"params", QJsonObject{{"progressToken", 12},
                                                         {"progress", 3},
                                                         {"message", "export_video · 15s"}}}}));
  const QJsonObject textual = MCPRPC::progressNotification("t", 1, "m");
  EXPECT_TRUE(textual["params"]["progressToken"].isString());
}

TEST(MCPRPC, InitializeEchoesASupportedVersionElseTheLatest) {
  struct Case {
    std::optional<QString> asked;
    const char* answered;
  };
  const Case cases[] = {
      {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"},
      {"2099-01-01", "2025-06-18"}, {"1999-01-01", "2025-06-18"}, {std::nullopt, "2025-06-18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.value_or("(none)").toStdString());
    EXPECT_EQ(MCPRPC::initializeResult(c.asked, "1.2"),
              (QJsonObject{{"protocolVersion", c.answered},
                           {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                           {"serverInfo", QJsonObject{{"name", "qor"}, {"version", "1.2"}}}}));
  }
  EXPECT_EQ(MCPRPC::kSupportedVersions.last(), MCPRPC::kLatestVersion);
}

// Batches only where the version has them; each member decoded alone, bad
// members kept in place so they are answered in order.
TEST(MCPRPC, BatchesDecodeOnlyWhereAllowed) {
  EXPECT_FALSE(MCPRPC::allowsBatches("2024-11-05"));
  EXPECT_TRUE(MCPRPC::allowsBatches("2025-03-26"));
  EXPECT_FALSE(MCPRPC::allowsBatches("2025-06-18"));

  const QByteArray body =
      R"([{"id":1,"method":"ping"},{"method":"notifications/cancelled","params":{"requestId":4}},)"
      R"(3,{"id":2}])";
  const MCPRPC::Decoded refused = MCPRPC::decodeMessage(body, false);
  EXPECT_FALSE(refused.isBatch);
  EXPECT_EQ(refused.single.code, -32600);
  EXPECT_EQ(refused.single.message, "batching not supported");

  const MCPRPC::Decoded batch = MCPRPC::decodeMessage(body, true);
  ASSERT_TRUE(batch.isBatch);
  ASSERT_EQ(batch.members.size(), 4);
  EXPECT_EQ(batch.members[0].kind, Kind::request);
  EXPECT_EQ(batch.members[0].id, QJsonValue(1));
  EXPECT_EQ(batch.members[1].kind, Kind::notification);
  EXPECT_EQ(batch.members[1].params, (QJsonObject{{"requestId", 4}}));
  EXPECT_EQ(batch.members[2].kind, Kind::invalid);
  EXPECT_EQ(batch.members[2].message, "Invalid Request");
  EXPECT_EQ(batch.members[3].kind, Kind::invalid);

  const MCPRPC::Decoded empty = MCPRPC::decodeMessage("[]", true);
  EXPECT_FALSE(empty.isBatch);
  EXPECT_EQ(empty.single.message, "Invalid Request");
  EXPECT_EQ(MCPRPC::decodeMessage("{\"id\":1,\"method\":\"ping\"}", true).single.kind,
            Kind::request);
}

}  // namespace
