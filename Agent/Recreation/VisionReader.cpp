#include "Agent/Recreation/VisionReader.h"

#include "Agent/Account/ClientError.h"
#include "Agent/Model/AnthropicClient.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/FootageIndex/IndexReply.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/HostedCall.h"
#include "Platform/QorError.h"
#include "QorPixels/Raster.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace ReferenceVision {

namespace {

// A reading of a few frames in all, every retry included.
constexpr std::chrono::milliseconds kReadDeadline{180'000};

const char* const kDefaultModel = "claude-haiku-4-5-20251001";

// One picked frame that encoded.
struct Kept {
  double seconds = 0;
  QByteArray jpeg;
  QImage image;
};

// A non-empty string, else `fallback`.
QString str(const QJsonValue& value, const QString& fallback) {
  return value.isString() && !value.toString().isEmpty() ? value.toString() : fallback;
}

// The elements of an array whose elements are all objects; empty otherwise.
QList<QJsonObject> objectsOf(const QJsonValue& value) {
  QList<QJsonObject> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isObject()) return {};
    out.append(v.toObject());
  }
  return out;
}

// The strings of an array holding only strings; empty otherwise.
QStringList stringsOf(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isString()) return {};
    out.append(v.toString());
  }
  return out;
}

// A box with numbers under all four keys, held inside the frame.
std::optional<QorPixels::Box> box(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  for (const char* key : {"x", "y", "w", "h"})
    if (!o.value(QLatin1String(key)).isDouble()) return std::nullopt;
  QorPixels::Box b;
  b.x = std::min(std::max(o.value("x").toDouble(), 0.0), 1.0);
  b.y = std::min(std::max(o.value("y").toDouble(), 0.0), 1.0);
  b.w = std::min(std::max(o.value("w").toDouble(), 0.0), 1 - b.x);
  b.h = std::min(std::max(o.value("h").toDouble(), 0.0), 1 - b.y);
  return b;
}

// A JSON number truncated toward zero, held within the 64-bit range.
qint64 truncated(double value) {
  if (!(value == value)) return 0;
  return qint64(std::clamp(std::trunc(value), -9.0e18, 9.0e18));
}

std::optional<Reading> cachedReading(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  try {
    return decode(file.readAll());
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

QJsonObject textBlock(const QString& text) { return {{"type", "text"}, {"text", text}}; }

QJsonObject imageBlock(const QByteArray& jpeg) {
  return {{"type", "image"},
          {"source", QJsonObject{{"type", "base64"},
                                 {"media_type", "image/jpeg"},
                                 {"data", QString::fromLatin1(jpeg.toBase64())}}}};
}

}  // namespace

Failure::Failure(QString t) : text(std::move(t)), utf8_(message().toUtf8()) {}

QString Failure::message() const {
  return QStringLiteral("The vision reader returned something unreadable: ") + text;
}

QString model() {
  static const QString id = [] {
    const QString set = qEnvironmentVariable("QOR_VISION_MODEL");
    return set.isEmpty() ? QString::fromLatin1(kDefaultModel) : set;
  }();
  return id;
}

QString cacheDirectory() { return AppPaths::dataFolder(QStringLiteral("vision")); }

const QString& systemPrompt() {
  static const QString prompt = QString::fromUtf8(
      R"prompt(You read frames of a motion-graphics reference for a video editor that will REBUILD them in code (HTML/SVG) or lift pictures out as assets. Be exact and literal. Output ONE JSON object, nothing else.

Coordinates: fractions of the frame, x/y from the top-left, y DOWN. box={"x","y","w","h"}. Every box must contain the whole element with as little margin as you can manage.

{
 "frames": [{"index": 0,
   "texts": [{"text": "exact words as written, keep case and line breaks as \n", "box": {...}, "sizeRel": cap height of ONE line as a fraction of frame height, "weight": "light|regular|medium|bold|black", "style": "sans|serif|mono|script|display", "color": "#RRGGBB", "align": "left|center|right", "lines": 1}],
   "shapes": [{"role": "card|button|pill|panel|plate|rule|badge|bar|other", "box": {...}, "fill": "#RRGGBB", "radiusRel": corner radius / frame height, "stroke": "#RRGGBB or null", "shadow": true|false, "texts": [indices of texts inside this shape]}],
   "pictures": [{"kind": "icon|logo|illustration|photo|video|render3d|chart|diagram|particles|texture", "box": {...}, "description": "8 words max", "lift": true|false}],
   "background": {"kind": "flat|gradient|texture|photo|video", "colors": ["#RRGGBB", ...]},
   "notes": "one sentence: what this frame is, what is mid-animation"
 }],
 "grammars": ["type", "layout", "lineart", "lift", "particles", "photo"],  // the ones this shot actually uses, most important first,
 "palette": ["#RRGGBB", ...]  // 3-6 colours, most area first
}

Rules:
- texts: one entry per visual text block (a headline is one entry even if two lines; a label and its value are two). Read the words exactly; if a word is partly typed-on, give the full word visible so far.
- shapes are flat UI-like regions (cards, buttons, plates behind text). Dots and thin lines of a diagram are NOT shapes — leave them out; a pixel tracer handles them.
- pictures: "lift": true for anything that cannot be faithfully redrawn as boxes/type/lines in code — logos, illustrations, photos, 3D renders, complex icons. "lift": false for charts, diagrams, simple geometric icons.
- background.kind "texture" means paper/grain/noise over a flat colour; give the base colour first.
- Colours as hex you can see, not names. Never invent elements that are not visible.)prompt");
  return prompt;
}

QByteArray jpeg(const QImage& image, int maxSide) {
  if (image.isNull() || maxSide <= 0) return {};
  const double scale =
      std::min(double(maxSide) / double(std::max(image.width(), image.height())), 1.0);
  const int w = int(image.width() * scale), h = int(image.height() * scale);
  if (w < 1 || h < 1) return {};
  const QImage sized = w == image.width() && h == image.height()
                           ? image
                           : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return FrameCapture::jpegData(sized.convertToFormat(QImage::Format_RGB888), 0.85);
}

QString cacheKey(const QList<QByteArray>& jpegs, const QString& modelId) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QByteArray& bytes : jpegs) hash.addData(bytes);
  hash.addData((modelId + QStringLiteral("|v2")).toUtf8());
  return QString::fromLatin1(hash.result().left(12).toHex());
}

Reading parse(const QJsonObject& json, const QList<double>& times, const QString& modelId) {
  Reading reading;
  const QList<QJsonObject> entries = objectsOf(json.value("frames"));
  for (qsizetype p = 0; p < entries.size(); ++p) {
    const QJsonObject& entry = entries[p];
    FrameReading frame;
    const QJsonValue index = entry.value("index");
    const qint64 idx = index.isDouble() ? truncated(index.toDouble()) : qint64(p);
    if (idx >= 0 && idx < times.size())
      frame.seconds = times[idx];
    else if (p < times.size())
      frame.seconds = times[p];

    for (const QJsonObject& t : objectsOf(entry.value("texts"))) {
      const std::optional<QorPixels::Box> b = box(t.value("box"));
      const QString words = str(t.value("text"), {});
      if (!b || words.isEmpty()) continue;
      Text text;
      text.text = words;
      text.box = *b;
      text.sizeRel = t.value("sizeRel").isDouble() ? t.value("sizeRel").toDouble() : b->h * 0.7;
      text.weight = str(t.value("weight"), QStringLiteral("regular"));
      text.style = str(t.value("style"), QStringLiteral("sans"));
      text.color = str(t.value("color"), QStringLiteral("#FFFFFF"));
      text.align = str(t.value("align"), QStringLiteral("left"));
      text.lines = std::max<qint64>(
          1, t.value("lines").isDouble() ? truncated(t.value("lines").toDouble()) : 1);
      frame.texts.append(text);
    }
    for (const QJsonObject& s : objectsOf(entry.value("shapes"))) {
      const std::optional<QorPixels::Box> b = box(s.value("box"));
      if (!b) continue;
      Shape shape;
      shape.role = str(s.value("role"), QStringLiteral("other"));
      shape.box = *b;
      shape.fill = str(s.value("fill"), QStringLiteral("#000000"));
      shape.radiusRel = s.value("radiusRel").isDouble() ? s.value("radiusRel").toDouble() : 0;
      if (s.value("stroke").isString()) shape.stroke = s.value("stroke").toString();
      shape.shadow = s.value("shadow").isBool() && s.value("shadow").toBool();
      const QJsonValue inside = s.value("texts");
      if (inside.isArray()) {
        QList<qint64> positions;
        bool numbers = true;
        for (const QJsonValue& v : inside.toArray()) {
          if (!v.isDouble()) {
            numbers = false;
            break;
          }
          const qint64 at = truncated(v.toDouble());
          if (at >= 0 && at < frame.texts.size()) positions.append(at);
        }
        if (numbers) shape.texts = positions;
      }
      frame.shapes.append(shape);
    }
    for (const QJsonObject& q : objectsOf(entry.value("pictures"))) {
      const std::optional<QorPixels::Box> b = box(q.value("box"));
      if (!b) continue;
      Picture picture;
      picture.kind = str(q.value("kind"), QStringLiteral("illustration"));
      picture.box = *b;
      picture.lift = q.value("lift").isBool()
                         ? q.value("lift").toBool()
                         : !(picture.kind == u"chart" || picture.kind == u"diagram" ||
                             picture.kind == u"icon");
      picture.description = str(q.value("description"), picture.kind);
      frame.pictures.append(picture);
    }
    const QJsonValue background = entry.value("background");
    frame.background.kind = QStringLiteral("flat");
    if (background.isObject()) {
      frame.background.kind = str(background.toObject().value("kind"), QStringLiteral("flat"));
      frame.background.colors = stringsOf(background.toObject().value("colors"));
    }
    frame.notes = str(entry.value("notes"), {});
    reading.frames.append(frame);
  }
  reading.grammars = stringsOf(json.value("grammars"));
  reading.palette = stringsOf(json.value("palette"));
  reading.model = modelId;
  return reading;
}

double capHeightOfLine(const QString& text, double inkHeight) {
  static const QString tall = QStringLiteral("bdfhijklt");
  static const QString descending = QStringLiteral("gjpqy");
  bool reachesCaps = false, descends = false;
  for (const QChar c : text) {
    reachesCaps = reachesCaps || c.isUpper() || c.isDigit() || tall.contains(c);
    descends = descends || descending.contains(c);
  }
  const double top = reachesCaps ? 1.0 : 0.73;
  const double bottom = descends ? 0.39 : 0.0;
  return inkHeight / (top + bottom);
}

void pin(Reading& reading, const QList<QImage>& pictures) {
  const qsizetype count = std::min(reading.frames.size(), pictures.size());
  for (qsizetype i = 0; i < count; ++i) {
    const std::optional<QorPixels::Raster> raster = ReferenceShotStudy::rasterOf(pictures[i]);
    if (!raster) continue;
    FrameReading& frame = reading.frames[i];
    const QorPixels::Mask foreground = raster->foregroundMask(0.33);
    const bool graphic = raster->paletteSize(0.9) <= 30;
    for (Text& text : frame.texts) {
      std::optional<QorPixels::Mask> ownMask;
      if (!graphic) {
        const std::optional<QorPixels::RGB> colour =
            QorPixels::RGB::fromHex(text.color.toStdString());
        if (!colour) continue;
        ownMask = raster->colorMask(*colour, 60);
      }
      const QorPixels::Mask& mask = graphic ? foreground : *ownMask;
      const qint64 lines = std::max<qint64>(1, text.lines);
      const std::optional<QorPixels::Box> fitted =
          mask.tighten(text.box, graphic ? 0.03 : 0.01, false, int(std::min<qint64>(lines, 1000)));
      if (!fitted) continue;
      text.box = *fitted;
      text.pinned = true;
      const bool oneLine = lines == 1 && !text.text.contains(u'\n');
      text.sizeRel = QorPixels::roundTo(
          oneLine ? capHeightOfLine(text.text, fitted->h) : fitted->h / double(lines) * 0.72, 3);
    }
    if (!graphic) continue;
    for (Shape& shape : frame.shapes)
      if (const std::optional<QorPixels::Box> fitted = foreground.tighten(shape.box, 0.02, true, 1))
        shape.box = *fitted;
  }
}

QCoro::Task<Reading> read(QList<Frame> frames, CancelSignal* cancel, QString modelId) {
  const QString usedModel = modelId.isEmpty() ? model() : modelId;
  const QList<Frame> picked = pick(frames, 6);
  const QList<Kept> kept = co_await QtConcurrent::run([picked] {
    QList<Kept> out;
    for (const Frame& f : picked) {
      QByteArray bytes = jpeg(f.image, 1024);
      if (!bytes.isEmpty()) out.append({f.seconds, std::move(bytes), f.image});
    }
    return out;
  });
  if (kept.isEmpty()) throw Failure(QStringLiteral("no frames"));

  QList<QByteArray> jpegs;
  QList<double> times;
  QList<QImage> images;
  for (const Kept& k : kept) {
    jpegs.append(k.jpeg);
    times.append(k.seconds);
    images.append(k.image);
  }
  const QString path =
      QDir(cacheDirectory()).filePath(cacheKey(jpegs, usedModel) + QStringLiteral(".json"));
  if (std::optional<Reading> hit = cachedReading(path)) {
    hit->cached = true;
    co_return *hit;
  }

  QJsonArray blocks;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    blocks.append(textBlock(QStringLiteral("Frame ") + QString::number(i) + QStringLiteral(" at ") +
                            QString::asprintf("%.2f", kept[i].seconds) + QStringLiteral("s:")));
    blocks.append(imageBlock(kept[i].jpeg));
  }
  blocks.append(textBlock(QStringLiteral("Return the JSON now.")));
  const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", blocks}}};
  AnthropicClient::StepCallbacks quiet;
  quiet.onTextDelta = [](const QString&) {};
  // One JSON object is asked for: the JSON cap bounds the stream, and the
  // step ends by its deadline whatever the stream does.
  AnthropicClient::StepLimits limits;
  limits.maxReplyBytes = HostedCall::capOf(HostedCall::Kind::json);
  limits.deadline = HostedCall::deadlineOf(kReadDeadline);
  const AnthropicClient::StepResponse reply =
      co_await AnthropicClient::step(systemPrompt(), QJsonArray{}, messages, QStringLiteral("low"),
                                     usedModel, quiet, cancel, limits);

  const QString text = IndexReply::replyText(reply.contentBlocks);
  const std::optional<QJsonObject> json = IndexReply::extractJSON(text);
  if (!json) throw Failure(HostedCall::cleanText(text));
  Reading parsed = parse(*json, times, usedModel);
  Reading reading = co_await QtConcurrent::run([parsed, images]() mutable {
    pin(parsed, images);
    return parsed;
  });
  if (cancel && cancel->isCancelled()) throw AnthropicClient::Cancelled{};
  // A reading without frames is not kept: the same frames are asked again.
  if (!reading.frames.isEmpty()) AtomicFile::write(path, encode(reading));
  co_return reading;
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ReferenceVision::Failure& e) {
    return e.message();
  } catch (const AnthropicClient::ClientError& e) {
    return e.message;
  } catch (const QorError& e) {
    return e.errorDescription();
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what()).trimmed();
    return text.isEmpty() ? QStringLiteral("an unexplained error") : text;
  } catch (...) {
    return QStringLiteral("an unexplained error");
  }
}

}  // namespace ReferenceVision
