// The vision reader against the stand-in backend's model route: the request
// it sends, the cache keyed by the images and the model, replies read
// leniently, boxes pinned to the frames' ink; and the reading records'
// strict JSON.

#include "Agent/Account/QorProxy.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Recreation/VisionReader.h"
#include "support/AgentTestSupport.h"
#include "support/HostedAttacks.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>

namespace vision_reader_test {

using namespace ReferenceVision;

QImage flat(QColor colour, QSize size = {320, 180}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Ten distinct frames at 1.25 + k seconds.
QList<Frame> tenFrames() {
  QList<Frame> frames;
  for (int k = 0; k < 10; ++k) frames.append({1.25 + k, flat(QColor(20 * k, 100, 200))});
  return frames;
}

QStringList cacheFiles() { return QDir(cacheDirectory()).entryList({"*.json"}, QDir::Files); }

class VisionReader : public ::testing::Test {
 protected:
  StandInBackend backend;
  std::optional<AgentTestSupport::TestAccount> account;

  void SetUp() override {
    backend.useAsBackend();
    account.emplace(AgentTestSupport::session());
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    QorProxy::clearRunToken();
    QDir(cacheDirectory()).removeRecursively();
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  void answer(const QString& text) {
    backend.enqueue(ModelScript::kRoute, ModelScript::reply({ModelScript::text(text)}));
  }
  Reading readOf(const QList<Frame>& frames, const QString& modelId = {}) {
    return AgentTestSupport::await(read(frames, nullptr, modelId));
  }
  qsizetype requests() const { return backend.requests(ModelScript::kRoute).size(); }
};

const QString kOneText =
    R"({"frames":[{"index":0,"texts":[{"text":"Hello","box":{"x":0.1,"y":0.1,"w":0.2,"h":0.1}}]}],"grammars":["type"],"palette":["#112233"]})";

TEST_F(VisionReader, SendsSixSpreadFramesLabelledWithTheirTimes) {
  answer(kOneText);
  const Reading reading = readOf(tenFrames(), "claude-sonnet-4-5");
  ASSERT_EQ(requests(), 1);
  const QJsonObject body = backend.requests(ModelScript::kRoute).first().json();
  EXPECT_EQ(body["system"].toArray()[0].toObject()["text"].toString(), systemPrompt());
  EXPECT_EQ(body["tools"].toArray(), QJsonArray{});
  EXPECT_EQ(body["model"].toString(), "claude-sonnet-4-5");
  EXPECT_EQ(body["output_config"].toObject()["effort"].toString(), "low");
  const QJsonArray messages = body["messages"].toArray();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].toObject()["role"].toString(), "user");
  const QJsonArray blocks = messages[0].toObject()["content"].toArray();
  ASSERT_EQ(blocks.size(), 13);
  const QList<int> positions{0, 1, 3, 5, 7, 9};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[2 * i].toObject()["text"].toString(),
              QString::asprintf("Frame %d at %.2fs:", i, 1.25 + positions[i]));
    const QJsonObject source = blocks[2 * i + 1].toObject()["source"].toObject();
    EXPECT_EQ(source["media_type"].toString(), "image/jpeg");
    const QImage sent =
        QImage::fromData(QByteArray::fromBase64(source["data"].toString().toLatin1()));
    EXPECT_NEAR(sent.pixelColor(10, 10).red(), 20 * positions[i], 4);
  }
  EXPECT_EQ(blocks[12].toObject()["text"].toString(), "Return the JSON now.");
  ASSERT_EQ(reading.frames.size(), 1);
  EXPECT_EQ(reading.frames[0].seconds, 1.25);
  EXPECT_EQ(reading.model, "claude-sonnet-4-5");
  EXPECT_FALSE(reading.cached);
}

TEST_F(VisionReader, AFrameThatDoesNotEncodeIsLeftOutAndNoneIsAFailure) {
  answer(kOneText);
  readOf({{0.5, QImage()}, {2, flat(Qt::red)}});
  const QJsonArray blocks =
      backend.requests(ModelScript::kRoute).first().json()["messages"][0]["content"].toArray();
  ASSERT_EQ(blocks.size(), 3);
  EXPECT_EQ(blocks[0].toObject()["text"].toString(), "Frame 0 at 2.00s:");
  try {
    readOf({{0.5, QImage()}});
    ADD_FAILURE() << "read no frames";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "The vision reader returned something unreadable: no frames");
  }
  EXPECT_EQ(requests(), 1);
}

TEST_F(VisionReader, TheSameFramesAndModelAreServedFromTheCache) {
  answer("```json\n" + kOneText + "\n```");
  const Reading first = readOf(tenFrames());
  EXPECT_EQ(first.frames.size(), 1);
  EXPECT_EQ(first.model, model());
  const QStringList files = cacheFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}\\.json$").match(files.first()).hasMatch());

  const Reading again = readOf(tenFrames());
  EXPECT_EQ(requests(), 1);
  EXPECT_TRUE(again.cached);
  Reading uncached = again;
  uncached.cached = false;
  EXPECT_EQ(uncached, first);

  // Another model is another key.
  answer(kOneText);
  readOf(tenFrames(), "claude-sonnet-4-5");
  EXPECT_EQ(requests(), 2);
  EXPECT_EQ(cacheFiles().size(), 2);
  EXPECT_NE(cacheKey({"a"}, "m1"), cacheKey({"a"}, "m2"));
  EXPECT_NE(cacheKey({"a", "b"}, "m1"), cacheKey({"ab"}, "m2"));

  // A cache file that does not decode counts as absent.
  QFile broken(QDir(cacheDirectory()).filePath(files.first()));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("{\"frames\":");
  broken.close();
  answer(kOneText);
  EXPECT_FALSE(readOf(tenFrames()).cached);
  EXPECT_EQ(requests(), 3);
}

TEST_F(VisionReader, UnreadableRepliesAndReadingsWithoutFramesAreNotCached) {
  const QString prose = QString(250, u'x');
  answer(prose);
  try {
    readOf(tenFrames());
    ADD_FAILURE() << "read prose";
  } catch (const Failure& e) {
    // Cleaned and cut to 200 characters, the last an ellipsis.
    EXPECT_EQ(e.message(), "The vision reader returned something unreadable: " + prose.left(199) +
                               QChar(0x2026));
  }
  EXPECT_TRUE(cacheFiles().isEmpty());

  // A reply with no usable frame is returned, and asked again next time.
  answer(R"({"frames":"none","grammars":["type", 3],"palette":["#FFFFFF"]})");
  const Reading empty = readOf(tenFrames());
  EXPECT_TRUE(empty.frames.isEmpty());
  EXPECT_TRUE(empty.grammars.isEmpty());
  EXPECT_EQ(empty.palette, QStringList{"#FFFFFF"});
  EXPECT_TRUE(cacheFiles().isEmpty());
  answer(kOneText);
  EXPECT_FALSE(readOf(tenFrames()).cached);
  EXPECT_EQ(requests(), 3);
}

TEST_F(VisionReader, AStoppedCallEndsItsRequestAndKeepsNothing) {
  backend.enqueue(ModelScript::kRoute, StandInBackend::Reply::silent());
  CancelSignal stop;
  auto reading = read(tenFrames(), &stop);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return requests() == 1; }));
  stop.cancel();
  EXPECT_THROW(AgentTestSupport::await(std::move(reading)), AnthropicClient::Cancelled);
  EXPECT_TRUE(cacheFiles().isEmpty());
}

// A hostile or broken model route: each reply ends within the deadline,
// with memory bounded (HostedAttacks::kPeakGrowth), a short sentence, and
// nothing cached; a stream past the cap is not asked again.
TEST_F(VisionReader, HostileRepliesEndShortAndKeepNothing) {
  using HostedAttacks::Attack;
  HostedAttacks::ShortLimits limits;
  const QByteArray opening =
      "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m\","
      "\"type\":\"message\",\"role\":\"assistant\",\"content\":[],\"usage\":{}}}\n\n"
      "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
      "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
  QByteArray deltas;
  while (deltas.size() < (64 << 10))
    deltas +=
        "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
        "\"delta\":{\"type\":\"text_delta\",\"text\":\"more \"}}\n\n";
  const QString dropped = QStringLiteral(
      "The connection dropped mid-response and retries failed. Check your network and send the "
      "message again.");
  struct Case {
    Attack attack;
    QString error;  // the ClientError begins so
    qsizetype requests;
  };
  const Case cases[] = {
      {Attack::hugeLengthCut, "The model's reply passed 4 MiB, so I stopped it.", 1},
      {Attack::cutWithinCap, dropped, 4},
      {Attack::endless, "The model's reply passed 4 MiB, so I stopped it.", 1},
      {Attack::drip, "The model did not finish its reply within 3 seconds", 1},
      {Attack::hugeJsonError, "Model request failed (400): {\"error\":\"xxx", 1},
      {Attack::longErrorText, "Model request failed (400): {\"error\":\"xxx", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HostedAttacks::nameOf(c.attack));
    limits.setFor(c.attack);  // only the drip meets the short deadline
    StandInBackend::Reply reply = HostedAttacks::reply(c.attack, "text/event-stream", 400, opening);
    if (c.attack == Attack::endless) reply.flow->piece = deltas;  // text deltas without end
    const qsizetype before = requests();
    backend.setHandler(ModelScript::kRoute,
                       [reply](const StandInBackend::Request&) { return reply; });
    HostedAttacks::PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
      readOf(tenFrames());
      ADD_FAILURE() << "read";
    } catch (const AnthropicClient::ClientError& e) {
      error = e.message;
    }
    EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
    EXPECT_LT(memory.growth(), HostedAttacks::kPeakGrowth);
    EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    EXPECT_LE(error.size(), 240);
    EXPECT_EQ(requests() - before, c.requests);
    EXPECT_TRUE(cacheFiles().isEmpty());
  }
}

TEST(VisionReaderParse, DefaultsClampsAndDropsLikeTheRules) {
  const QJsonObject reply = QJsonDocument::fromJson(R"({
    "frames": [
      {"index": 7,
       "texts": [
         {"text": "Wide", "box": {"x": 0.9, "y": 0.1, "w": 0.3, "h": 0.1}, "lines": 0},
         {"text": "Off", "box": {"x": 1.2, "y": 0.1, "w": 0.3, "h": 0.1}, "sizeRel": 0.05},
         {"text": "No height", "box": {"x": 0.1, "y": 0.1, "w": 0.3}},
         {"text": "", "box": {"x": 0.1, "y": 0.1, "w": 0.3, "h": 0.1}}],
       "shapes": [
         {"box": {"x": 0, "y": 0, "w": 1, "h": 1}, "texts": [0, 5, 1], "stroke": null},
         {"box": {"x": 0, "y": 0, "w": 1, "h": 1}, "texts": [0, "1"], "stroke": "", "shadow": "yes"},
         {"role": "card"}],
       "pictures": [
         {"kind": "chart", "box": {"x": 0, "y": 0, "w": 0.5, "h": 0.5}},
         {"kind": "logo", "box": {"x": 0, "y": 0, "w": 0.5, "h": 0.5}},
         {"box": {"x": 0, "y": 0, "w": 0.5, "h": 0.5}}],
       "background": "paper"},
      {"texts": "none", "background": {"kind": "texture", "colors": ["#EEEEEE", "#DDDDDD"]},
       "notes": "a card slides in"},
      {}, {}, {}, {}, {"index": "six"}
    ],
    "grammars": ["type", "layout"], "palette": "#000000"})")
                                .object();
  const QList<double> times{0.5, 1, 1.5, 2, 2.5, 3};
  const Reading r = parse(reply, times, "m");
  ASSERT_EQ(r.frames.size(), 7);
  EXPECT_EQ(r.frames[0].seconds, 0.5);  // index 7 of 6: its position's time
  EXPECT_EQ(r.frames[6].seconds, 0);    // position 6, no usable index
  EXPECT_EQ(r.frames[5].seconds, 3);

  const FrameReading& f = r.frames[0];
  ASSERT_EQ(f.texts.size(), 2);
  EXPECT_EQ(f.texts[0].box, (QorPixels::Box{0.9, 0.1, 1 - 0.9, 0.1}));
  EXPECT_EQ(f.texts[0].lines, 1);
  EXPECT_DOUBLE_EQ(f.texts[0].sizeRel, 0.1 * 0.7);
  EXPECT_EQ(
      std::tie(f.texts[0].weight, f.texts[0].style, f.texts[0].color, f.texts[0].align),
      std::make_tuple(QString("regular"), QString("sans"), QString("#FFFFFF"), QString("left")));
  EXPECT_FALSE(f.texts[0].pinned);
  EXPECT_EQ(f.texts[1].box, (QorPixels::Box{1, 0.1, 0, 0.1}));
  EXPECT_EQ(f.texts[1].sizeRel, 0.05);

  ASSERT_EQ(f.shapes.size(), 2);
  EXPECT_EQ(f.shapes[0].texts, (QList<qint64>{0, 1}));
  EXPECT_FALSE(f.shapes[0].stroke);
  EXPECT_EQ(f.shapes[0].role, "other");
  EXPECT_EQ(f.shapes[0].fill, "#000000");
  EXPECT_TRUE(f.shapes[1].texts.isEmpty());
  EXPECT_EQ(f.shapes[1].stroke, QString(""));
  EXPECT_FALSE(f.shapes[1].shadow);

  ASSERT_EQ(f.pictures.size(), 3);
  EXPECT_FALSE(f.pictures[0].lift);
  EXPECT_TRUE(f.pictures[1].lift);
  EXPECT_EQ(f.pictures[2].kind, "illustration");
  EXPECT_TRUE(f.pictures[2].lift);
  EXPECT_EQ(f.pictures[2].description, "illustration");
  EXPECT_EQ(f.background, (Background{"flat", {}}));

  EXPECT_TRUE(r.frames[1].texts.isEmpty());
  EXPECT_EQ(r.frames[1].background, (Background{"texture", {"#EEEEEE", "#DDDDDD"}}));
  EXPECT_EQ(r.frames[1].notes, "a card slides in");
  EXPECT_EQ(r.grammars, (QStringList{"type", "layout"}));
  EXPECT_TRUE(r.palette.isEmpty());
  EXPECT_EQ(r.model, "m");
  EXPECT_FALSE(r.cached);
}

TEST(VisionReaderPin, FitsGraphicFramesAndLeavesPhotographsToTheirColours) {
  // Paper with a two-line text block drawn as two dark bands 0.1 of the
  // height together, and a card.
  QImage paper = flat(QColor("#F5F1EA"), {400, 400});
  {
    QPainter p(&paper);
    p.fillRect(50, 100, 200, 15, QColor("#202020"));
    p.fillRect(50, 125, 200, 15, QColor("#202020"));
    p.fillRect(260, 260, 100, 60, QColor("#3050A0"));
  }
  QImage noise(400, 400, QImage::Format_RGB32);
  QRandomGenerator random(5);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      noise.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffff));

  Reading reading;
  Text headline;
  headline.text = "Two\nlines";
  headline.box = {0.1, 0.22, 0.6, 0.2};
  headline.lines = 2;
  headline.color = "white";
  headline.sizeRel = 0.14;
  Shape card;
  card.box = {0.6, 0.6, 0.35, 0.25};
  FrameReading graphic;
  graphic.texts = {headline};
  graphic.shapes = {card};
  reading.frames = {graphic, graphic, graphic};
  pin(reading, {paper, noise});

  const Text& fitted = reading.frames[0].texts[0];
  EXPECT_TRUE(fitted.pinned);
  EXPECT_NEAR(fitted.box.y, 0.25, 0.003);
  EXPECT_NEAR(fitted.box.h, 0.1, 0.003);
  EXPECT_EQ(fitted.sizeRel, 0.036);
  EXPECT_NEAR(reading.frames[0].shapes[0].box.x, 0.65, 0.003);
  EXPECT_NEAR(reading.frames[0].shapes[0].box.w, 0.25, 0.003);
  // A photograph: a colour that is no hex keeps the model's box, and shapes
  // are never fitted; an entry past the pictures stays as parsed.
  for (const int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reading.frames[i].texts[0], headline);
    EXPECT_EQ(reading.frames[i].shapes[0], card);
  }
}

// A single line's ink runs from its capitals (or its x-height) to its
// baseline (or its descenders): the cap height is read off it accordingly.
TEST(VisionReaderPin, ASingleLinesCapHeightFollowsItsLetters) {
  struct Case {
    const char* text;
    double ink;  // ink height of the line
  } cases[] = {
      {"RISE UP", 0.1}, {"2024", 0.1},  {"Hello", 0.1}, {"Typography", 0.139},
      {"sea", 0.073},   {"gap", 0.112}, {"skill", 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(capHeightOfLine(c.text, c.ink), 0.1, 1e-9);
  }

  // A title of capitals pinned to its 20-pixel ink on a 400-pixel frame.
  QImage paper = flat(QColor("#F5F1EA"), {400, 400});
  QPainter(&paper).fillRect(50, 100, 200, 20, QColor("#202020"));
  Reading reading;
  Text title;
  title.text = "RISE UP";
  title.box = {0.1, 0.22, 0.6, 0.1};
  title.color = "#202020";
  title.sizeRel = 0.2;
  FrameReading frame;
  frame.texts = {title};
  reading.frames = {frame};
  pin(reading, {paper});
  ASSERT_TRUE(reading.frames[0].texts[0].pinned);
  EXPECT_EQ(reading.frames[0].texts[0].sizeRel, 0.05);
}

TEST(VisionReadingRecords, SettledFrameAndStrictJson) {
  Text text{"Hi", {0.1, 0.1, 0.2, 0.1}, 0.07, "bold", "serif", "#101010", "center", 2, true};
  Shape shape{"card", {0, 0, 0.5, 0.5}, "#FFFFFF", 0.02, std::nullopt, true, {0}};
  Picture picture{"logo", {0.5, 0.5, 0.1, 0.1}, "a fox", true};
  FrameReading oneText{1, {text}, {}, {}, {"flat", {"#FFFFFF"}}, ""};
  FrameReading twoShapes{2, {}, {shape, shape}, {}, {"flat", {}}, "two cards"};
  FrameReading onePicture{3, {}, {}, {picture}, {"flat", {}}, ""};
  FrameReading both{4, {text}, {shape}, {}, {"flat", {}}, ""};

  Reading reading;
  EXPECT_FALSE(reading.settled());
  reading.frames = {oneText, twoShapes, onePicture};
  EXPECT_EQ(reading.settled(), twoShapes);
  reading.frames.append(both);
  reading.frames.append(onePicture);
  EXPECT_EQ(reading.settled(), both);

  reading.grammars = {"type"};
  reading.palette = {"#101010"};
  reading.model = "m";
  reading.cached = true;
  EXPECT_EQ(decode(encode(reading)), reading);

  const QJsonObject written = toJson(shape);
  EXPECT_FALSE(written.contains("stroke"));
  QJsonObject nullStroke = written;
  nullStroke.insert("stroke", QJsonValue::Null);
  EXPECT_FALSE(shapeFromJson(JsonReader(nullStroke)).stroke);

  QJsonObject document = toJson(reading);
  QJsonArray frames = document["frames"].toArray();
  QJsonObject first = frames[0].toObject();
  QJsonArray texts = first["texts"].toArray();
  QJsonObject unpinned = texts[0].toObject();
  unpinned.remove("pinned");
  texts[0] = unpinned;
  first["texts"] = texts;
  frames[0] = first;
  document["frames"] = frames;
  try {
    decode(QJsonDocument(document).toJson());
    ADD_FAILURE() << "decoded a text without pinned";
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path, "frames[0].texts[0].pinned");
  }
}

TEST(VisionReaderPrompt, IsOneFixedTextInFourParagraphs) {
  const QString& prompt = systemPrompt();
  const QStringList paragraphs = prompt.split("\n\n");
  ASSERT_EQ(paragraphs.size(), 4);
  EXPECT_TRUE(paragraphs[0].startsWith("You read frames of a motion-graphics reference"));
  EXPECT_TRUE(paragraphs[1].contains(R"(box={"x","y","w","h"}.)"));
  EXPECT_EQ(paragraphs[2].split('\n').size(), 11);
  EXPECT_EQ(paragraphs[3].split('\n').size(), 6);
  EXPECT_EQ(prompt.count(QChar(0x2014)), 2);
  EXPECT_EQ(pick(QList<int>{0, 1, 2, 3, 4, 5, 6}, 6), (QList<int>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(pick(QList<int>{0, 1}, 6), (QList<int>{0, 1}));
  EXPECT_TRUE(pick(QList<int>{0, 1}, 0).isEmpty());
  // Never enlarged; the longer side held to the limit.
  EXPECT_EQ(QImage::fromData(jpeg(flat(Qt::red, {2048, 1024}), 1024)).size(), QSize(1024, 512));
  EXPECT_EQ(QImage::fromData(jpeg(flat(Qt::red, {200, 100}), 1024)).size(), QSize(200, 100));
}

}  // namespace vision_reader_test
