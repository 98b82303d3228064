// The caption look previews: the canvas per shape, the sample line, moment
// and plate the card shows, the word times a look is drawn with, the band
// around the caption (read on pixels), and the whole run over a plate from
// a filmstrip cache with a made-up reader: one picture per caption look,
// once per object, and nothing delivered to an object released mid-render.

#include "Engine/Library/FilmstripCache.h"
#include "Engine/Takes/CaptionLookPreviews.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSignalSpy>

#include <limits>
#include <memory>

namespace {

MotionClip captionClip(const QString& text, double start, double duration = 1.5) {
  MotionLayer layer;
  layer.text = text;
  MotionClip c;
  c.spec.durationSeconds = duration;
  c.spec.layers = {layer};
  c.timelineStart = start;
  c.track = 1;
  return c;
}

VideoClip plateFootage(double start, double duration, qint64 track, double speed = 1,
                       double sourceStart = 0) {
  VideoClip v;
  v.sourceURL = QUrl::fromLocalFile("/footage/talk.mov");
  v.timelineStart = start;
  v.sourceDuration = duration;
  v.track = track;
  v.speed = speed;
  v.sourceStart = sourceStart;
  return v;
}

// Pixels of `image` within `tolerance` of `colour` on each channel.
int pixelsNear(const QImage& image, QColor colour, int tolerance = 40) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance &&
           std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

// A plate red above the middle and blue below it.
QImage twoToned(QSize size) {
  QImage plate(size, QImage::Format_RGB32);
  plate.fill(Qt::red);
  for (int y = size.height() / 2; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) plate.setPixelColor(x, y, Qt::blue);
  return plate;
}

TEST(CaptionLookPreviewsTest, CanvasFollowsTheProjectShape) {
  const struct {
    CanvasRatio ratio;
    QSize canvas;
  } cases[] = {{CanvasRatio::wide, {1120, 630}},
               {CanvasRatio::vertical, {640, 1138}},
               {CanvasRatio::square, {1120, 1120}},
               {CanvasRatio::classic, {1120, 840}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(canvasRatioRawValue(c.ratio).toStdString());
    EXPECT_EQ(CaptionLookPreviews::previewCanvas(c.ratio), c.canvas);
  }
  // The band is 0.42 each way, kept inside the canvas.
  EXPECT_EQ(CaptionLookPreviews::band({1120, 630}, 0.5), QRect(325, 183, 470, 265));
  EXPECT_EQ(CaptionLookPreviews::band({1120, 630}, 0.95).bottom(), 629);
  EXPECT_EQ(CaptionLookPreviews::band({1120, 630}, 0.02).top(), 0);
  EXPECT_EQ(CaptionLookPreviews::band({640, 1138}, 0.5).size(), QSize(269, 478));
}

TEST(CaptionLookPreviewsTest, TheSampleIsTheWordiestOfTheFirstEightLines) {
  ProjectState s;
  QList<QUuid> ids;
  // Ten lines laid out of order; by start the ninth has most words, the
  // third and the sixth tie below it.
  const struct {
    double start;
    const char* text;
  } lines[] = {{16, "nine words but ninth by start so out of reach"},
               {0, "one"},
               {2, "two words"},
               {4, "three words here"},
               {6, "two words"},
               {8, "a b"},
               {10, "three words again"},
               {12, "x"},
               {14, "y"},
               {18, "last"}};
  for (const auto& l : lines) {
    s.motions.append(captionClip(l.text, l.start));
    ids.append(s.motions.last().id);
  }
  s.motions.append(captionClip("not in the group with many many many words", 5));
  CaptionLookPreviews::Sample got = CaptionLookPreviews::sample(ids, s);
  EXPECT_EQ(got.text, "three words here") << "the earlier of the tie";
  EXPECT_NEAR(got.time, 4.3, 1e-9);

  const struct {
    const char* name;
    double duration;
    double time;
  } moments[] = {{"a short line", 0.4, 12.2}, {"a long line", 2, 12.3}, {"tiny", 0.1, 12.1}};
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    ProjectState one;
    one.motions = {captionClip("hello there", 12, m.duration)};
    EXPECT_NEAR(CaptionLookPreviews::sample({one.motions.at(0).id}, one).time, m.time, 1e-9);
  }

  // No clip of the group left, or no text: the stand-in line.
  got = CaptionLookPreviews::sample({QUuid::createUuid()}, s);
  EXPECT_EQ(got, CaptionLookPreviews::Sample{});
  ProjectState blank;
  MotionClip shapeOnly = captionClip("", 3);
  shapeOnly.spec.layers[0].kind = MotionLayer::Kind::rect;
  shapeOnly.spec.layers[0].text.reset();
  blank.motions = {shapeOnly};
  EXPECT_EQ(CaptionLookPreviews::sample({shapeOnly.id}, blank).text,
            CaptionLookPreviews::kFallbackText);
}

TEST(CaptionLookPreviewsTest, ThePlateIsTheLowestClipUnderTheMoment) {
  ProjectState s;
  s.clips = {plateFootage(0, 30, 2), plateFootage(0, 30, 0), plateFootage(0, 30, 0, 1, 99)};
  EXPECT_EQ(CaptionLookPreviews::plateClip(s, 12)->id, s.clips.at(1).id);
  EXPECT_FALSE(CaptionLookPreviews::plateClip(s, 30)) << "the end is not in the span";

  // Speed 2 from 10 s, source from 4 s: 8 s of source cover 4 s of timeline.
  const VideoClip fast = plateFootage(10, 8, 0, 2, 4);
  s.clips = {fast};
  ASSERT_TRUE(CaptionLookPreviews::plateClip(s, 11));
  EXPECT_DOUBLE_EQ(CaptionLookPreviews::plateTime(fast, 11), 6);
  EXPECT_FALSE(CaptionLookPreviews::plateClip(s, 14));
}

TEST(CaptionLookPreviewsTest, ASpeedThatCannotPlayPlaysAtOne) {
  // From 10 s, 8 s of source from 4 s: at rate 1 the span ends at 18 s and
  // 11 s shows the source at 5 s, as the preview and the export play it.
  const struct {
    const char* name;
    double speed;
  } cases[] = {{"stopped", 0},
               {"backwards", -2},
               {"not a number", std::numeric_limits<double>::quiet_NaN()},
               {"minus zero", -0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {plateFootage(10, 8, 0, c.speed, 4)};
    EXPECT_DOUBLE_EQ(CaptionLookPreviews::plateTime(s.clips.at(0), 11), 5);
    EXPECT_TRUE(CaptionLookPreviews::plateClip(s, 17.5));
    EXPECT_FALSE(CaptionLookPreviews::plateClip(s, 18)) << "the span is the source at rate 1";
  }
  // A slow clip below the old floor keeps its own rate: 8 s of source at
  // 0.005 cover 1,600 s.
  ProjectState s;
  s.clips = {plateFootage(10, 8, 0, 0.005, 4)};
  EXPECT_DOUBLE_EQ(CaptionLookPreviews::plateTime(s.clips.at(0), 210), 5);
  EXPECT_TRUE(CaptionLookPreviews::plateClip(s, 1000));
}

TEST(CaptionLookPreviewsTest, WordsShareTheFirstTwoSecondsWithoutTimings) {
  const QList<MotionLayer::KaraokeWord> made =
      CaptionLookPreviews::sampleWords("four words to show", std::nullopt);
  ASSERT_EQ(made.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(made[i].start, i * 0.5);
    EXPECT_DOUBLE_EQ(made[i].end, (i + 1) * 0.5);
  }
  const TextStyles::Style look = *TextStyles::style("cine-clean");
  EXPECT_DOUBLE_EQ(CaptionLookPreviews::renderTime(
                       CaptionLookPreviews::styledLayer(look, "four words to show", {}, 630)),
                   0.55);
  EXPECT_DOUBLE_EQ(
      CaptionLookPreviews::renderTime(CaptionLookPreviews::styledLayer(look, "one", {}, 630)),
      0.35);
  const QList<MotionLayer::KaraokeWord> timed{{"said", 0.1, 0.4}, {"slowly", 1.2, 1.9}};
  EXPECT_EQ(CaptionLookPreviews::sampleWords("said slowly", timed), timed);
  EXPECT_DOUBLE_EQ(CaptionLookPreviews::renderTime(
                       CaptionLookPreviews::styledLayer(look, "said slowly", timed, 630)),
                   1.25);
}

// The band of a caption low in the frame shows the plate's lower half and
// the caption on it: a band cut from a flipped origin would show red.
TEST(CaptionLookPreviewsTest, TheBandHoldsTheCaption) {
  TextStyles::Style look = *TextStyles::style("film-yellow");
  look.defaults.insert("y", 0.8);
  const QSize canvas(1120, 630);
  const QImage image = CaptionLookPreviews::render(look, "Low in the frame", std::nullopt,
                                                   twoToned({1920, 1080}), canvas);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(470, 265));
  EXPECT_EQ(image.devicePixelRatio(), 2);
  EXPECT_EQ(pixelsNear(image, Qt::red), 0);
  EXPECT_GT(pixelsNear(image, Qt::blue), image.width() * image.height() / 2);
  EXPECT_GT(pixelsNear(image, QColor("#F2D54B")), 300) << "the caption's yellow";

  // Without a plate: the dark ground.
  const QImage dark =
      CaptionLookPreviews::render(look, "Low in the frame", std::nullopt, {}, canvas);
  EXPECT_GT(pixelsNear(dark, QColor::fromRgbF(0.09f, 0.09f, 0.1f), 3),
            dark.width() * dark.height() / 2);
}

struct PlateReader {
  struct Seen {
    QMutex mutex;
    QList<double> times;
  };
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  FilmstripCache::Options options() const {
    class Reader : public FilmstripCache::Reader {
     public:
      explicit Reader(std::shared_ptr<Seen> s) : seen_(std::move(s)) {}
      QImage frame(double seconds, int height) override {
        {
          QMutexLocker lock(&seen_->mutex);
          seen_->times.append(seconds);
        }
        return twoToned({height * 16 / 9, height});
      }

     private:
      std::shared_ptr<Seen> seen_;
    };
    FilmstripCache::Options o;
    o.open = [s = seen](const QString&) { return std::make_unique<Reader>(s); };
    o.yield.busy = [] { return false; };
    o.yield.busySince = [] { return 0.0; };
    o.yield.now = [] { return 10.0; };
    return o;
  }
};

TEST(CaptionLookPreviewsTest, EveryCaptionLookGetsOnePictureOverThePlate) {
  PlateReader reader;
  FilmstripCache cache(reader.options());
  ProjectState s;
  s.ratio = CanvasRatio::vertical;
  s.clips = {plateFootage(10, 8, 0, 2, 4)};
  MotionClip line = captionClip("speed makes the plate", 10.75, 0.5);
  s.motions = {line};
  const CaptionTakes::Group group{"G", {line.id}, "cine-clean", false};

  CaptionLookPreviews previews(&cache);
  QSignalSpy ready(&previews, &CaptionLookPreviews::imageReady);
  previews.prepare(group, s);
  EXPECT_TRUE(previews.prepared());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return previews.done(); }, 120000));
  // The moment 11 s on a clip at speed 2 from source 4 s: the frame at 6 s.
  ASSERT_EQ(reader.seen->times.size(), 1);
  EXPECT_DOUBLE_EQ(reader.seen->times[0], 6);
  const QList<TextStyles::Style> looks = TextStyles::styles("caption");
  ASSERT_EQ(looks.size(), 8);
  EXPECT_EQ(ready.count(), 8);
  for (const TextStyles::Style& look : looks) {
    SCOPED_TRACE(look.id.toStdString());
    ASSERT_TRUE(previews.images().contains(look.id));
    const QImage& image = previews.images()[look.id];
    EXPECT_EQ(image.size(), QSize(269, 478));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(134.5, 239));
    // Every caption look sits low: the band shows the plate's lower half.
    EXPECT_EQ(pixelsNear(image, Qt::red, 10), 0);
  }

  // Once per object: again, or with another look picked, renders nothing.
  previews.prepare({"G", {line.id}, "doc-serif", false}, s);
  QCoreApplication::processEvents();
  EXPECT_EQ(ready.count(), 8);
  EXPECT_EQ(reader.seen->times.size(), 1);
}

// A card closed while its looks render: the job stops, nothing reaches the
// released object, and the next card's job runs after it on the one worker.
TEST(CaptionLookPreviewsTest, AReleasedObjectGetsNothing) {
  ProjectState s;
  MotionClip line = captionClip("closing mid render", 1);
  s.motions = {line};
  const CaptionTakes::Group group{"G", {line.id}, "cine-clean", false};
  int landed = 0;
  {
    auto* early = new CaptionLookPreviews;
    QObject::connect(early, &CaptionLookPreviews::imageReady, [&] { ++landed; });
    early->prepare(group, s);
    delete early;
  }
  CaptionLookPreviews later;
  later.prepare(group, s);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return later.done(); }, 120000));
  EXPECT_EQ(landed, 0);
  EXPECT_EQ(later.images().size(), 8);
}

}  // namespace
