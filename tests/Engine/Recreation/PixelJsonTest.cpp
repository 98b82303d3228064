#include "Engine/Recreation/PixelJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

namespace {

QJsonObject parsed(const char* text) { return QJsonDocument::fromJson(text).object(); }

QorPixels::Tile sampleTile() {
  QorPixels::Tile tile;
  tile.seconds = 1.25;
  tile.background = "#FFFFFF";
  tile.ink = "#101820";
  tile.coverage = 0.042;
  tile.contentBox = {0.1, 0.2, 0.3, 0.4};
  tile.nodeCount = 7;
  tile.strokeCount = 3;
  tile.largestDotR = 0.0311;
  tile.density = std::vector<int64_t>(32, 0);
  tile.density[20] = 7;
  return tile;
}

QorPixels::Trace sampleTrace() {
  QorPixels::Trace trace;
  trace.nodes = {{0.5, 0.5, 0.03, std::nullopt}, {0.25, 0.125, 0.01, 2}};
  trace.edges = {{0, 1, std::nullopt}, {0, 1, true}};
  trace.totalNodes = 2;
  trace.totalStrokes = 1;
  trace.strokeWidth = 0.0111;
  trace.isLineArt = true;
  trace.edgesInferred = false;
  trace.walkedEdges = 1;
  return trace;
}

TEST(PixelJson, TileRoundTripsWithAndWithoutItsOptionalFields) {
  const QorPixels::Tile plain = sampleTile();
  const QJsonObject written = PixelJson::toJson(plain);
  EXPECT_FALSE(written.contains("changedBox"));
  EXPECT_FALSE(written.contains("newNodes"));
  const QorPixels::Tile back = PixelJson::tileFromJson(JsonReader(written));
  EXPECT_EQ(back, plain);
  EXPECT_FALSE(back.changedBox);
  EXPECT_FALSE(back.newNodes);
  EXPECT_EQ(PixelJson::toJson(back), written);

  QorPixels::Tile full = plain;
  full.changedBox = QorPixels::Box{0, 0.5, 0.25, 0.125};
  full.newNodes = -2;
  EXPECT_EQ(PixelJson::tileFromJson(JsonReader(PixelJson::toJson(full))), full);
}

TEST(PixelJson, TraceRoundTripsAndOptionalKeysReadAsAbsentWhenNull) {
  const QorPixels::Trace trace = sampleTrace();
  EXPECT_EQ(PixelJson::traceFromJson(JsonReader(PixelJson::toJson(trace))), trace);

  const QorPixels::Node node = PixelJson::nodeFromJson(
      JsonReader(parsed(R"({"x": 0.5, "y": 0.25, "r": 0.01, "appearsAtTile": null})")));
  EXPECT_FALSE(node.appearsAtTile);
  EXPECT_FALSE(PixelJson::toJson(node).contains("appearsAtTile"));
  EXPECT_FALSE(PixelJson::edgeFromJson(JsonReader(parsed(R"({"a": 0, "b": 3})"))).inferred);
  EXPECT_EQ(
      PixelJson::edgeFromJson(JsonReader(parsed(R"({"a": 0, "b": 3, "inferred": true})"))).inferred,
      true);
  EXPECT_EQ(PixelJson::rgbFromJson(JsonReader(parsed(R"({"r": 26, "g": 43, "b": 60})"))),
            (QorPixels::RGB{26, 43, 60}));
}

// Each case breaks one key of a valid trace or tile; reading fails and names it.
TEST(PixelJson, AMissingOrMistypedKeyFailsTheRecordThatEmbedsIt) {
  struct Case {
    const char* name;
    bool isTile;
    std::function<void(QJsonObject&)> edit;
    const char* path;
  };
  const Case cases[] = {
      {"trace without walkedEdges", false, [](QJsonObject& o) { o.remove("walkedEdges"); },
       "walkedEdges"},
      {"trace with null isLineArt", false, [](QJsonObject& o) { o["isLineArt"] = QJsonValue(); },
       "isLineArt"},
      {"trace without edges", false, [](QJsonObject& o) { o.remove("edges"); }, "edges"},
      {"node without r", false,
       [](QJsonObject& o) {
         QJsonArray nodes = o["nodes"].toArray();
         QJsonObject n = nodes[1].toObject();
         n.remove("r");
         nodes[1] = n;
         o["nodes"] = nodes;
       },
       "nodes[1].r"},
      {"edge with a fractional index", false,
       [](QJsonObject& o) {
         QJsonArray edges = o["edges"].toArray();
         QJsonObject e = edges[0].toObject();
         e["b"] = 1.5;
         edges[0] = e;
         o["edges"] = edges;
       },
       "edges[0].b"},
      {"tile box without h", true,
       [](QJsonObject& o) {
         QJsonObject box = o["contentBox"].toObject();
         box.remove("h");
         o["contentBox"] = box;
       },
       "contentBox.h"},
      {"tile density of text", true,
       [](QJsonObject& o) {
         o["density"] = QJsonArray{1, "two"};
       },
       "density[1]"},
      {"tile ink as a number", true, [](QJsonObject& o) { o["ink"] = 3; }, "ink"},
      {"tile changedBox of the wrong kind", true, [](QJsonObject& o) { o["changedBox"] = 1; },
       "changedBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject object =
        c.isTile ? PixelJson::toJson(sampleTile()) : PixelJson::toJson(sampleTrace());
    c.edit(object);
    try {
      if (c.isTile)
        PixelJson::tileFromJson(JsonReader(object));
      else
        PixelJson::traceFromJson(JsonReader(object));
      ADD_FAILURE() << "read";
    } catch (const JsonDecodeError& e) {
      EXPECT_EQ(e.path, QString::fromLatin1(c.path));
    }
  }
}

TEST(PixelJson, DensityOfAnyLengthReads) {
  QJsonObject object = PixelJson::toJson(sampleTile());
  object["density"] = QJsonArray{1, 2, 3};
  EXPECT_EQ(PixelJson::tileFromJson(JsonReader(object)).density, (std::vector<int64_t>{1, 2, 3}));
}

}  // namespace
