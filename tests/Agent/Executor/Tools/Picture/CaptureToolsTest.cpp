// "capture_frame", "measure_frame" and "measure_clip": the picture and its
// numbers, the times rendered and reported, sampling and failures. None of
// them changes the document.

#include "Agent/Executor/Tools/Picture/CaptureTools.h"
#include "Agent/Executor/Tools/ToolHarness.h"
#include "Engine/Color/ClipColourTestSupport.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>

namespace {

using namespace tooltest;
using ClipColourTest::flatRenderer;

QString generated(const QString& name, const QString& source, double seconds) {
  const QString dir = TestSupport::sandboxRoot() + "/look-media";
  QDir().mkpath(dir);
  const QString path = dir + '/' + name;
  if (QFile::exists(path)) return path;
  const bool made = TestSupport::runFfmpeg({"-f", "lavfi", "-i", source, "-t",
                                            QString::number(seconds), "-pix_fmt", "yuv420p", "-c:v",
                                            "libx264", "-preset", "ultrafast", path});
  return made ? path : QString();
}

VideoClip clipOf(const QString& path, double start, double length, const QString& name = "shot") {
  return RecordBuilders::videoClip(start, length, 0, QUrl::fromLocalFile(path), name);
}

ToolResult runRaw(Harness& h, const QString& name, const QJsonObject& input) {
  ToolContext context{&h.store, &h.playback, nullptr, nullptr, false};
  return AgentTestSupport::await(ToolDispatch::run(context, name, input));
}

TEST(CaptureTools, CaptureTextKeepsItsOrderAndSpacing) {
  EXPECT_EQ(CaptureTools::captureText(3, QJsonObject{{"b", 1}, {"a", 2}}).toStdString(),
            R"({"timeSeconds": 3.0, "scopes": {"a":2,"b":1}})");
  EXPECT_EQ(CaptureTools::captureText(12.345, {}).toStdString(),
            R"({"timeSeconds": 12.345, "scopes": {}})");
}

TEST(CaptureTools, CaptureReturnsThePictureAndScopes) {
  const QString black = generated("black.mp4", "color=c=black:s=320x180:r=10", 4);
  if (black.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the fixture";
  Harness h;
  ProjectState state;
  state.clips.append(clipOf(black, 0, 4));
  h.load(state);
  h.playback.seek(1.5);
  const qint64 revision = h.store.revision();

  struct Case {
    const char* name;
    QJsonObject input;
    double shown;
  };
  const Case cases[] = {
      {"at a time", {{"atSeconds", 3.0}}, 3.0},
      {"past the end", {{"atSeconds", 90}}, 3.95},
      {"negative", {{"atSeconds", -2}}, 0},
      {"the playhead", {}, 1.5},
      {"a time as text is the playhead", {{"atSeconds", "3"}}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult result = runRaw(h, "capture_frame", c.input);
    ASSERT_TRUE(result.isImage()) << QJsonDocument(result.json.toObject()).toJson().toStdString();
    EXPECT_EQ(result.mediaType, "image/jpeg");
    const QImage picture =
        QImage::fromData(QByteArray::fromBase64(result.base64.toLatin1()), "JPG");
    EXPECT_EQ(std::max(picture.width(), picture.height()), 768);
    ASSERT_TRUE(result.text.startsWith("{\"timeSeconds\": ")) << result.text.toStdString();
    const QJsonObject text = QJsonDocument::fromJson(result.text.toUtf8()).object();
    EXPECT_DOUBLE_EQ(text.value("timeSeconds").toDouble(), c.shown);
    // An all-black frame: mean 0 and everything clipped low on every channel.
    const QJsonObject scopes = text.value("scopes").toObject();
    for (const char* channel : {"red", "green", "blue", "luma"}) {
      SCOPED_TRACE(channel);
      EXPECT_EQ(scopes.value(channel).toObject().value("mean").toDouble(), 0);
      EXPECT_EQ(scopes.value(channel).toObject().value("clippedLowPct").toDouble(), 100);
    }
  }
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_EQ(h.store.revision(), revision);
}

TEST(CaptureTools, EmptyTimelinesAreRefused) {
  Harness h;
  ProjectState audioOnly;
  AudioClip sound;
  sound.sourceURL = QUrl::fromLocalFile("/media/talk.m4a");
  sound.sourceDuration = 2;
  audioOnly.audio.append(sound);
  h.load(audioOnly);
  EXPECT_EQ(h.run("capture_frame", {{"atSeconds", 1}}),
            ToolOutput::error("Capture failed: Timeline is empty"));
  EXPECT_EQ(h.run("measure_frame", {{"atSeconds", 1}}),
            ToolOutput::error("Capture failed: Timeline is empty"));
}

TEST(CaptureTools, MeasureFrameReadsTheShownFrameOrARegion) {
  Harness h;
  ProjectState state;
  state.clips.append(clipOf("/media/a.mov", 0, 10));
  h.load(state);
  // Left half white, right half black; the renderer keeps 9.95 s at most.
  QList<double> asked;
  QMutex lock;
  h.tools().colour.renderer = [&](const ProjectState&, double t, double maxSize) {
    QMutexLocker hold(&lock);
    asked.append(maxSize);
    QImage image = ClipColourTest::flat(Qt::black, {64, 36});
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 32; ++x) image.setPixelColor(x, y, Qt::white);
    return FrameCapture::Rendered{image, std::min(t, 9.95)};
  };
  const QJsonObject whole = h.run("measure_frame", {{"atSeconds", 50}});
  EXPECT_NEAR(whole.value("timeSeconds").toDouble(), 9.95, 0.051) << "the shown time, to a tenth";
  EXPECT_NEAR(whole.value("ire").toDouble(), 50, 0.1);
  for (const char* key : {"meanLuma", "meanRed", "meanGreen", "meanBlue", "saturation",
                          "clippedHighPct", "clippedLowPct", "histogram", "note"})
    EXPECT_TRUE(whole.contains(key)) << key;
  EXPECT_EQ(whole.size(), 11);

  const QJsonObject region =
      h.run("measure_frame", {{"atSeconds", 1}, {"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 1}});
  EXPECT_EQ(region.value("ire").toDouble(), 100);
  // One edge missing: the whole frame.
  const QJsonObject partial =
      h.run("measure_frame", {{"atSeconds", 1}, {"x", 0}, {"y", 0}, {"width", 0.5}});
  EXPECT_NEAR(partial.value("ire").toDouble(), 50, 0.1);
  EXPECT_EQ(asked, (QList<double>{768, 768, 768}));

  EXPECT_EQ(h.run("measure_frame", {}), ToolOutput::error("atSeconds required"));
  EXPECT_EQ(h.run("measure_frame", {{"atSeconds", "3"}}),
            ToolOutput::error("atSeconds must be a number"));
}

TEST(CaptureTools, MeasureClipSamplesEvenly) {
  Harness h;
  ProjectState state;
  state.clips.append(clipOf("/media/a.mov", 0, 20, "opening"));
  VideoClip measured = clipOf("/media/b.mov", 20, 10, "interview");
  state.clips.append(measured);
  VideoClip fast = clipOf("/media/c.mov", 30, 8, "fast");
  fast.speed = 2;
  state.clips.append(fast);
  AudioClip sound;
  state.audio.append(sound);
  h.load(state);

  QMutex lock;
  QList<double> times;
  h.tools().colour.renderer = [&](const ProjectState&, double t, double) {
    QMutexLocker hold(&lock);
    times.append(t);
    return FrameCapture::Rendered{ClipColourTest::flat(QColor(100, 100, 100)), t};
  };
  struct Case {
    const char* name;
    QJsonObject input;
    QList<double> times;
  };
  const QString id = idOf(measured.id);
  const Case cases[] = {
      {"five by default", {{"clipId", id}}, {21, 23, 25, 27, 29}},
      {"one counts as two", {{"clipId", id}, {"samples", 1}}, {22.5, 27.5}},
      {"3.9 counts as 3", {{"clipId", id}, {"samples", 3.9}}, {20 + 10.0 / 6, 25, 20 + 50.0 / 6}},
      {"speed 2 over 4 s", {{"clipId", idOf(fast.id)}, {"samples", 2}}, {31, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    times.clear();
    const QJsonObject result = h.run("measure_clip", c.input);
    ASSERT_EQ(times.size(), c.times.size());
    for (qsizetype i = 0; i < times.size(); ++i) EXPECT_NEAR(times.at(i), c.times.at(i), 1e-9);
    EXPECT_EQ(result.value("samples").toArray().size(), c.times.size());
  }
  times.clear();
  h.run("measure_clip", {{"clipId", id}, {"samples", 40}});
  EXPECT_EQ(times.size(), 12);

  for (const QJsonObject& input : {QJsonObject{}, QJsonObject{{"clipId", id.toLower()}},
                                   QJsonObject{{"clipId", idOf(state.audio.at(0).id)}}})
    EXPECT_EQ(h.run("measure_clip", input), ToolOutput::error("clipId not found"));
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(CaptureTools, MeasureClipSpreadAndFailedRenders) {
  Harness h;
  ProjectState state;
  VideoClip clip = clipOf("/media/b.mov", 0, 10, "walk");
  state.clips.append(clip);
  h.load(state);
  const auto grey = [](int level) { return QColor(level, level, level); };
  struct Case {
    const char* name;
    QList<QColor> frames;  // by sample; invalid: the render fails
    double spread;
    QString note;
    int samples;
  };
  // Grey levels 102, 112 and 135 read IRE 40, 43.9 and 52.9; (132, 132, 140)
  // reads 52.0.
  const Case cases[] = {
      {"drifting",
       {grey(102), grey(112), grey(135)},
       12.9,
       "Exposure drifts 12 IRE across this shot — a single grade will not hold it.",
       3},
      {"exactly 12 is steady",
       {grey(102), QColor(), QColor(132, 132, 140)},
       12.0,
       "Exposure is steady across the shot.",
       2},
      {"two of five fail",
       {grey(102), QColor(), grey(112), QColor(), grey(102)},
       3.9,
       "Exposure is steady across the shot.",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QColor> frames = c.frames;
    h.tools().colour.renderer =
        flatRenderer([frames](double t) { return frames.at(int(t * frames.size() / 10)); });
    const QJsonObject result =
        h.run("measure_clip", {{"clipId", idOf(clip.id)}, {"samples", frames.size()}});
    EXPECT_EQ(result.value("clip"), "walk");
    const QJsonArray samples = result.value("samples").toArray();
    ASSERT_EQ(samples.size(), c.samples);
    double sum = 0;
    for (const QJsonValue& s : samples) sum += s.toObject().value("ire").toDouble();
    EXPECT_DOUBLE_EQ(result.value("averageIre").toDouble(),
                     ToolOutput::rounded(sum / c.samples, 1));
    EXPECT_DOUBLE_EQ(result.value("ireSpread").toDouble(), c.spread);
    EXPECT_EQ(result.value("note").toString(), c.note);
  }
  h.tools().colour.renderer = flatRenderer([](double) { return QColor(); });
  EXPECT_EQ(h.run("measure_clip", {{"clipId", idOf(clip.id)}}),
            ToolOutput::error("Could not render any frame of that clip"));
}

}  // namespace
