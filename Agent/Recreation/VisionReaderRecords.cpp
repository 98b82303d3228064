#include "Agent/Recreation/VisionReaderRecords.h"

#include "Engine/Recreation/PixelJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ReferenceVision {

namespace {

QJsonArray requireArray(const JsonReader& reader, const QString& key) {
  if (!reader.has(key)) reader.fail(key, QStringLiteral("missing required key"));
  return jsonArray(reader.value(key), reader.pathOf(key));
}

QStringList requireStrings(const JsonReader& reader, const QString& key) {
  const QJsonArray array = requireArray(reader, key);
  const QString base = reader.pathOf(key);
  QStringList out;
  for (qsizetype i = 0; i < array.size(); ++i)
    out.append(jsonString(array.at(i), indexPath(base, i)));
  return out;
}

template <class T>
QList<T> requireObjects(const JsonReader& reader, const QString& key,
                        T (*read)(const JsonReader&)) {
  const QJsonArray array = requireArray(reader, key);
  const QString base = reader.pathOf(key);
  QList<T> out;
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QString path = indexPath(base, i);
    out.append(read(JsonReader(jsonObject(array.at(i), path), path)));
  }
  return out;
}

template <class T>
QJsonArray objects(const QList<T>& items) {
  QJsonArray out;
  for (const T& item : items) out.append(toJson(item));
  return out;
}

}  // namespace

std::optional<FrameReading> Reading::settled() const {
  std::optional<FrameReading> best;
  qsizetype bestScore = -1;
  for (const FrameReading& f : frames) {
    const qsizetype score = 2 * f.texts.size() + f.shapes.size() + f.pictures.size();
    if (score >= bestScore) {
      best = f;
      bestScore = score;
    }
  }
  return best;
}

QJsonObject toJson(const Text& text) {
  return {{"text", text.text},       {"box", PixelJson::toJson(text.box)},
          {"sizeRel", text.sizeRel}, {"weight", text.weight},
          {"style", text.style},     {"color", text.color},
          {"align", text.align},     {"lines", text.lines},
          {"pinned", text.pinned}};
}

QJsonObject toJson(const Shape& shape) {
  QJsonArray texts;
  for (const qint64 t : shape.texts) texts.append(t);
  QJsonObject o{{"role", shape.role},
                {"box", PixelJson::toJson(shape.box)},
                {"fill", shape.fill},
                {"radiusRel", shape.radiusRel}};
  if (shape.stroke) o.insert("stroke", *shape.stroke);
  o.insert("shadow", shape.shadow);
  o.insert("texts", texts);
  return o;
}

QJsonObject toJson(const Picture& picture) {
  return {{"kind", picture.kind},
          {"box", PixelJson::toJson(picture.box)},
          {"description", picture.description},
          {"lift", picture.lift}};
}

QJsonObject toJson(const Background& background) {
  return {{"kind", background.kind}, {"colors", QJsonArray::fromStringList(background.colors)}};
}

QJsonObject toJson(const FrameReading& frame) {
  return {{"seconds", frame.seconds},
          {"texts", objects(frame.texts)},
          {"shapes", objects(frame.shapes)},
          {"pictures", objects(frame.pictures)},
          {"background", toJson(frame.background)},
          {"notes", frame.notes}};
}

QJsonObject toJson(const Reading& reading) {
  return {{"frames", objects(reading.frames)},
          {"grammars", QJsonArray::fromStringList(reading.grammars)},
          {"palette", QJsonArray::fromStringList(reading.palette)},
          {"model", reading.model},
          {"cached", reading.cached}};
}

Text textFromJson(const JsonReader& reader) {
  Text t;
  t.text = reader.requireString("text");
  t.box = PixelJson::boxFromJson(reader.requireObject("box"));
  t.sizeRel = reader.requireDouble("sizeRel");
  t.weight = reader.requireString("weight");
  t.style = reader.requireString("style");
  t.color = reader.requireString("color");
  t.align = reader.requireString("align");
  t.lines = reader.requireInt("lines");
  t.pinned = reader.requireBool("pinned");
  return t;
}

Shape shapeFromJson(const JsonReader& reader) {
  Shape s;
  s.role = reader.requireString("role");
  s.box = PixelJson::boxFromJson(reader.requireObject("box"));
  s.fill = reader.requireString("fill");
  s.radiusRel = reader.requireDouble("radiusRel");
  s.stroke = reader.optionalString("stroke");
  s.shadow = reader.requireBool("shadow");
  const QJsonArray texts = requireArray(reader, "texts");
  const QString base = reader.pathOf(u"texts");
  for (qsizetype i = 0; i < texts.size(); ++i)
    s.texts.append(jsonInt(texts.at(i), indexPath(base, i)));
  return s;
}

Picture pictureFromJson(const JsonReader& reader) {
  return {reader.requireString("kind"), PixelJson::boxFromJson(reader.requireObject("box")),
          reader.requireString("description"), reader.requireBool("lift")};
}

Background backgroundFromJson(const JsonReader& reader) {
  return {reader.requireString("kind"), requireStrings(reader, "colors")};
}

FrameReading frameReadingFromJson(const JsonReader& reader) {
  FrameReading f;
  f.seconds = reader.requireDouble("seconds");
  f.texts = requireObjects(reader, "texts", &textFromJson);
  f.shapes = requireObjects(reader, "shapes", &shapeFromJson);
  f.pictures = requireObjects(reader, "pictures", &pictureFromJson);
  f.background = backgroundFromJson(reader.requireObject("background"));
  f.notes = reader.requireString("notes");
  return f;
}

Reading readingFromJson(const JsonReader& reader) {
  Reading r;
  r.frames = requireObjects(reader, "frames", &frameReadingFromJson);
  r.grammars = requireStrings(reader, "grammars");
  r.palette = requireStrings(reader, "palette");
  r.model = reader.requireString("model");
  r.cached = reader.requireBool("cached");
  return r;
}

QByteArray encode(const Reading& reading) {
  return QJsonDocument(toJson(reading)).toJson(QJsonDocument::Compact);
}

Reading decode(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw JsonDecodeError({}, QStringLiteral("expected a JSON object"));
  return readingFromJson(JsonReader(document.object()));
}

}  // namespace ReferenceVision
