#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/Framing.h"

#include <QFile>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using WebMotionBaker::Elements;
using WebMotionBaker::Framing;

TEST(Framing, MeasuresTheContentBoxAgainstTheCommonestCorner) {
  QImage flat(192, 108, QImage::Format_ARGB32_Premultiplied);
  flat.fill(QColor(20, 30, 40));
  EXPECT_EQ(Framing::measure(flat), Framing());

  QImage block(96, 54, QImage::Format_ARGB32_Premultiplied);
  block.fill(Qt::black);
  QPainter(&block).fillRect(36, 13, 24, 27, Qt::white);
  const std::optional<Framing> f = Framing::measure(block);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->width, 0.25);
  EXPECT_DOUBLE_EQ(f->height, 0.5);
  EXPECT_DOUBLE_EQ(f->coverage, 0.125);
  EXPECT_TRUE(f->note(1, 1).endsWith(" That is product-video scale."));

  // Corners: the repeated colour wins; four different ones: the top-left.
  QImage corners(96, 96, QImage::Format_ARGB32_Premultiplied);
  corners.fill(Qt::white);
  corners.setPixel(0, 0, qRgb(255, 0, 0));
  corners.setPixel(95, 0, qRgb(0, 255, 0));
  const std::optional<Framing> two = Framing::measure(corners);
  ASSERT_TRUE(two);
  EXPECT_DOUBLE_EQ(two->coverage, 2.0 / (96 * 96)) << "white, the repeated corner, is background";
  corners.setPixel(0, 95, qRgb(0, 0, 255));
  const std::optional<Framing> four = Framing::measure(corners);
  EXPECT_DOUBLE_EQ(four->coverage, 1.0 - 1.0 / (96 * 96)) << "red, the top-left, is background";
  EXPECT_EQ(Framing::measure(QImage()), std::nullopt);
}

TEST(Framing, TheNoteSaysHowBigAndSuggestsAScale) {
  const Framing typical{0.42, 0.3, 0.081};
  EXPECT_EQ(typical.note(1, 1),
            QString::fromUtf8("FRAMING: at its midpoint the document fills a box 42% wide \xC3\x97 "
                              "30% tall; 8.1% of the frame's pixels are content. That is "
                              "product-video scale."));
  EXPECT_TRUE(typical.note(2, 3).contains("midpoint document 2 of 3 fills"));
  struct Case {
    Framing framing;
    const char* scale;  // none: not too small
  } cases[] = {
      {{0, 0, 0}, "4.0"},          {{0.2, 0.1, 0.01}, "2.5"},   {{0.25, 0.5, 0.2}, nullptr},
      {{0.5, 0.5, 0.02}, "1.5"},   {{0.04, 0.04, 0.01}, "4.0"}, {{0.1, 0.1, 0.01}, "4.0"},
      {{0.25, 0.25, 0.01}, "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framing.width);
    const QString note = c.framing.note(1, 1);
    if (!c.scale) {
      EXPECT_FALSE(note.contains("TOO SMALL"));
      continue;
    }
    EXPECT_TRUE(note.contains(QString("transform:scale(%1);").arg(c.scale))) << note.toStdString();
    EXPECT_TRUE(note.endsWith("Fix with update_motion_clip, then inspect_motion."));
  }
}

QVariantMap element(const QString& label, double x, double a = 1) {
  return {{"label", label},
          {"isText", true},
          {"x", x},
          {"y", 2},
          {"w", 3},
          {"h", 4},
          {"a", a},
          {"color", "rgb(1, 2, 3)"},
          {"background", "rgba(0, 0, 0, 0)"},
          {"backgroundImage", "none"},
          {"fontSize", 12}};
}

TEST(Elements, TheBackgroundIsAVisibleColourOrTheImagesFirstColour) {
  QVariantMap e = element("a", 0);
  EXPECT_EQ(Elements::background(e), "rgba(0, 0, 0, 0)");
  e["backgroundImage"] = "linear-gradient(rgb(255, 0, 0), rgb(0, 0, 255))";
  EXPECT_EQ(Elements::background(e), "rgb(255, 0, 0)");
  e["background"] = "rgb(10, 20, 30)";
  EXPECT_EQ(Elements::background(e), "rgb(10, 20, 30)");
}

TEST(Elements, BoxesAreFoundByLabelInEveryFrame) {
  Elements record;
  record.add({element("Title", 10), element("Sub", 20)}, false);
  record.addEmptyRow();
  // Title is gone in frame 2: Sub keeps its own box.
  record.add({element("Sub", 30)}, true);
  record.add({element("Title", 40, 0.05), element("Sub", 50)}, false);
  ASSERT_EQ(record.elements.size(), 1) << "the midpoint frame's list";
  EXPECT_EQ(record.elements[0].label, "Sub");
  EXPECT_EQ(record.rect("Sub", 2 / 30.0, 30)->x(), 30);
  EXPECT_EQ(record.rect("Sub", 0, 30)->x(), 20);
  EXPECT_EQ(record.rect("Sub", -1, 30)->x(), 20) << "before the first frame: the first row";
  EXPECT_EQ(record.rect("Sub", 99, 30)->x(), 50) << "past the end: the last row";
  EXPECT_FALSE(record.rect("Sub", 1 / 30.0, 30)) << "a frame without a measurement";
  EXPECT_FALSE(record.rect("Nope", 0, 30));

  // The sidecar round-trips, and a sidecar without row labels reads by position.
  EXPECT_EQ(Elements::fromJson(record.toJson()), record);
  QJsonObject old = record.toJson();
  old.remove("labels");
  const std::optional<Elements> read = Elements::fromJson(old);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rect("Sub", 0, 30)->x(), 10) << "by position: the first box";
  EXPECT_FALSE(read->rect("Sub", 3 / 30.0, 30)) << "by position: Title's faint box";
  old.remove("boxes");
  EXPECT_FALSE(Elements::fromJson(old));
}

TEST(Elements, AFourNumberBoxHasARectAndAFaintOneHasNone) {
  Elements record;
  record.elements = {{"a", true, {}, {}, 0}};
  record.boxes = {{{1, 2, 3, 4}}};
  EXPECT_EQ(record.rect("a", 0, 30), QRectF(1, 2, 3, 4));
  record.boxes = {{{1, 2, 3, 4, 0.05}}};
  EXPECT_FALSE(record.rect("a", 0, 30));
}

TEST(Elements, TheCacheKeepsTheMostRecentlyUsedRecordsOnly) {
  // Jobs without sidecars: what the cache drops cannot be read back.
  QList<WebMotionBaker::Job> jobs;
  for (qsizetype i = 0; i <= Elements::kCacheCapacity; ++i) {
    WebMotionBaker::Job j;
    j.html = QString("<p>cache %1</p>").arg(i);
    jobs.append(j);
  }
  Elements record;
  record.add({element("Title", 10)}, true);
  for (qsizetype i = 0; i < Elements::kCacheCapacity; ++i) Elements::store(jobs[i].key(), record);
  ASSERT_EQ(Elements::load(jobs[0]), record) << "a use makes the first the most recent";
  Elements::store(jobs.last().key(), record);
  EXPECT_EQ(Elements::load(jobs.last()), record);
  EXPECT_EQ(Elements::load(jobs[0]), record);
  EXPECT_FALSE(Elements::load(jobs[1])) << "the least recently used went";
  for (qsizetype i = 2; i < Elements::kCacheCapacity; ++i)
    EXPECT_EQ(Elements::load(jobs[i]), record) << i;

  // Storing a key again replaces it without dropping another.
  Elements other;
  other.add({element("Other", 20)}, true);
  Elements::store(jobs[2].key(), other);
  EXPECT_EQ(Elements::load(jobs[2]), other);
  EXPECT_EQ(Elements::load(jobs[3]), record);

  // A dropped record with a sidecar on disk is read from it again.
  QFile sidecar(Elements::sidecar(jobs[1]));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.write(QJsonDocument(other.toJson()).toJson());
  sidecar.close();
  EXPECT_EQ(Elements::load(jobs[1]), other);
  QFile::remove(sidecar.fileName());
}

}  // namespace
