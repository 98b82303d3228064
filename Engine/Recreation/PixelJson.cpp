#include "Engine/Recreation/PixelJson.h"

#include <QJsonArray>

namespace PixelJson {

namespace {

// The array under a required key.
QJsonArray requireArray(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) reader.fail(key, QStringLiteral("missing required key"));
  return jsonArray(reader.value(key), reader.pathOf(key));
}

template <class T>
std::vector<T> requireObjects(const JsonReader& reader, const QString& key,
                              T (*read)(const JsonReader&)) {
  const QJsonArray array = requireArray(reader, key);
  const QString base = reader.pathOf(key);
  std::vector<T> out;
  out.reserve(size_t(array.size()));
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QString path = indexPath(base, i);
    out.push_back(read(JsonReader(jsonObject(array.at(i), path), path)));
  }
  return out;
}

std::string requireText(const JsonReader& reader, const QString& key) {
  return reader.requireString(key).toStdString();
}

}  // namespace

QJsonObject toJson(const QorPixels::RGB& rgb) {
  return {{"r", qint64(rgb.r)}, {"g", qint64(rgb.g)}, {"b", qint64(rgb.b)}};
}

QJsonObject toJson(const QorPixels::Box& box) {
  return {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}};
}

QJsonObject toJson(const QorPixels::Node& node) {
  QJsonObject o{{"x", node.x}, {"y", node.y}, {"r", node.r}};
  if (node.appearsAtTile) o.insert("appearsAtTile", qint64(*node.appearsAtTile));
  return o;
}

QJsonObject toJson(const QorPixels::Edge& edge) {
  QJsonObject o{{"a", qint64(edge.a)}, {"b", qint64(edge.b)}};
  if (edge.inferred) o.insert("inferred", *edge.inferred);
  return o;
}

QJsonObject toJson(const QorPixels::Trace& trace) {
  QJsonArray nodes;
  for (const QorPixels::Node& n : trace.nodes) nodes.append(toJson(n));
  QJsonArray edges;
  for (const QorPixels::Edge& e : trace.edges) edges.append(toJson(e));
  return {{"nodes", nodes},
          {"edges", edges},
          {"totalNodes", qint64(trace.totalNodes)},
          {"totalStrokes", qint64(trace.totalStrokes)},
          {"strokeWidth", trace.strokeWidth},
          {"isLineArt", trace.isLineArt},
          {"edgesInferred", trace.edgesInferred},
          {"walkedEdges", qint64(trace.walkedEdges)}};
}

QJsonObject toJson(const QorPixels::Tile& tile) {
  QJsonArray density;
  for (const int64_t count : tile.density) density.append(qint64(count));
  QJsonObject o{{"seconds", tile.seconds},
                {"background", QString::fromStdString(tile.background)},
                {"ink", QString::fromStdString(tile.ink)},
                {"coverage", tile.coverage},
                {"contentBox", toJson(tile.contentBox)},
                {"nodeCount", qint64(tile.nodeCount)},
                {"strokeCount", qint64(tile.strokeCount)},
                {"largestDotR", tile.largestDotR},
                {"density", density}};
  if (tile.changedBox) o.insert("changedBox", toJson(*tile.changedBox));
  if (tile.newNodes) o.insert("newNodes", qint64(*tile.newNodes));
  return o;
}

QorPixels::RGB rgbFromJson(const JsonReader& reader) {
  return {reader.requireInt("r"), reader.requireInt("g"), reader.requireInt("b")};
}

QorPixels::Box boxFromJson(const JsonReader& reader) {
  return {reader.requireDouble("x"), reader.requireDouble("y"), reader.requireDouble("w"),
          reader.requireDouble("h")};
}

QorPixels::Node nodeFromJson(const JsonReader& reader) {
  QorPixels::Node node{reader.requireDouble("x"), reader.requireDouble("y"),
                       reader.requireDouble("r"), std::nullopt};
  if (const std::optional<qint64> tile = reader.optionalInt("appearsAtTile"))
    node.appearsAtTile = *tile;
  return node;
}

QorPixels::Edge edgeFromJson(const JsonReader& reader) {
  QorPixels::Edge edge{reader.requireInt("a"), reader.requireInt("b"), std::nullopt};
  edge.inferred = reader.optionalBool("inferred");
  return edge;
}

QorPixels::Trace traceFromJson(const JsonReader& reader) {
  QorPixels::Trace trace;
  trace.nodes = requireObjects(reader, "nodes", &nodeFromJson);
  trace.edges = requireObjects(reader, "edges", &edgeFromJson);
  trace.totalNodes = reader.requireInt("totalNodes");
  trace.totalStrokes = reader.requireInt("totalStrokes");
  trace.strokeWidth = reader.requireDouble("strokeWidth");
  trace.isLineArt = reader.requireBool("isLineArt");
  trace.edgesInferred = reader.requireBool("edgesInferred");
  trace.walkedEdges = reader.requireInt("walkedEdges");
  return trace;
}

QorPixels::Tile tileFromJson(const JsonReader& reader) {
  QorPixels::Tile tile;
  tile.seconds = reader.requireDouble("seconds");
  tile.background = requireText(reader, "background");
  tile.ink = requireText(reader, "ink");
  tile.coverage = reader.requireDouble("coverage");
  tile.contentBox = boxFromJson(reader.requireObject("contentBox"));
  tile.nodeCount = reader.requireInt("nodeCount");
  tile.strokeCount = reader.requireInt("strokeCount");
  tile.largestDotR = reader.requireDouble("largestDotR");
  const QJsonArray density = requireArray(reader, "density");
  const QString base = reader.pathOf(QStringLiteral("density"));
  for (qsizetype i = 0; i < density.size(); ++i)
    tile.density.push_back(jsonInt(density.at(i), indexPath(base, i)));
  if (const std::optional<JsonReader> changed = reader.optionalObject("changedBox"))
    tile.changedBox = boxFromJson(*changed);
  if (const std::optional<qint64> fresh = reader.optionalInt("newNodes")) tile.newNodes = *fresh;
  return tile;
}

}  // namespace PixelJson
