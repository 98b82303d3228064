// Specimens and font matches of the leading text systems: which systems
// get them, which table entry a system may use, the sampled frame as the
// fallback, the title flag, and file names that never repeat.

#include "Engine/StyleReference/TypeSpecimens.h"

#include "Engine/Typography/FontMatch.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>

namespace {

using StyleReference::SpecimenEntry;
using StyleReference::SpecimenTable;
using StyleReference::TextSystem;

constexpr int kFrameWidth = 960;
constexpr int kFrameHeight = 540;

QFont specimenFont(int pixels) {
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0, "DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

// `text` drawn white on dark grey in a frame `scale` times 960 × 540, its
// vertical centre at `pos` from the top and `height` of the frame high;
// the line's normalised box (origin bottom left).
QRectF drawLine(QImage& frame, const QString& text, double pos, double height, double scale = 1) {
  QPainter p(&frame);
  const QFont font = specimenFont(int(height * kFrameHeight * scale * 1.3));
  p.setFont(font);
  p.setPen(Qt::white);
  const QFontMetrics m(font);
  const QRect ink = m.tightBoundingRect(text);
  const int baseline = int(pos * frame.height() + ink.height() / 2.0);
  p.drawText(QPoint(int(0.1 * frame.width()), baseline), text);
  const QRectF drawn = QRectF(ink).translated(0.1 * frame.width(), baseline);
  return QRectF(drawn.left() / frame.width(), 1 - drawn.bottom() / frame.height(),
                drawn.width() / frame.width(), drawn.height() / frame.height());
}

QImage blankFrame(double scale = 1) {
  QImage frame(int(kFrameWidth * scale), int(kFrameHeight * scale), QImage::Format_RGBA8888);
  frame.fill(QColor(30, 30, 34));
  return frame;
}

TextSystem systemAt(const QString& role, const QRectF& box) {
  TextSystem s;
  s.role = role;
  s.colorHex = "#FFFFFF";
  s.weightClass = 5;
  s.widthClass = 5;
  s.heightFrac = box.height();
  s.y = 1 - (box.top() + box.height() / 2);
  s.coverage = 0.1;
  return s;
}

struct Asked {
  QString text;
  bool isTitle = false;
};

// A ranker answering one candidate and noting what it was asked.
StyleReference::FontRanker noting(QList<Asked>* asked) {
  return [asked](FontMatch::Mask, QString text, int,
                 bool isTitle) -> QCoro::Task<QList<FontMatch::Candidate>> {
    asked->append({text, isTitle});
    FontMatch::Candidate c;
    c.family = "DejaVu Sans";
    c.weightName = "Regular";
    c.score = 0.9;
    co_return QList<FontMatch::Candidate>{c};
  };
}

StyleReference::FullFrameSource noFullFrame() {
  return [](double) -> QCoro::Task<QImage> { co_return QImage(); };
}

struct Scene {
  QImage frame = blankFrame();
  SpecimenTable table;
  QList<TextSystem> systems;
  void add(const QString& role, const QString& text, double pos, double height, double time) {
    const QRectF box = drawLine(frame, text, pos, height);
    systems.append(systemAt(role, box));
    const int b = StyleReference::band(box);
    table[b] = SpecimenEntry{0.9 * box.height(), QImage(), box, text, time};
  }
  void finish() {
    for (auto& [b, e] : table) e.image = frame;
  }
};

}  // namespace

TEST(TypeSpecimensTest, TheFirstThreeMatchableSystemsGetSpecimensAndMatches) {
  Scene scene;
  scene.add("screenContent", "Inbox messages", 0.1, 0.05, 1);
  scene.add("title", "Grand Title", 0.3, 0.09, 2);
  scene.add("caption", "Caption words here", 0.5, 0.05, 3);
  scene.add("overlay", "Overlay note", 0.7, 0.05, 4);
  scene.add("lowerThird", "Lower Third Name", 0.9, 0.05, 5);
  scene.finish();
  QList<Asked> asked;
  const QList<TextSystem> out = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  ASSERT_EQ(out.size(), 5);
  for (qsizetype i = 0; i < out.size(); ++i) {
    const bool wanted = i >= 1 && i <= 3;
    EXPECT_EQ(out[i].specimenPath.has_value(), wanted) << out[i].role.toStdString();
    EXPECT_EQ(out[i].fontMatches.has_value(), wanted) << out[i].role.toStdString();
  }
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0].text, "Grand Title");
  EXPECT_TRUE(asked[0].isTitle);
  EXPECT_FALSE(asked[1].isTitle);
  // Each specimen and its mask are whole PNG files in the specimens folder.
  for (qsizetype i = 1; i <= 3; ++i) {
    const QString path = *out[i].specimenPath;
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QFileInfo(FontMatch::specimensDirectory()).absoluteFilePath());
    EXPECT_FALSE(QImageReader(path).read().isNull()) << path.toStdString();
    const QString mask = path.chopped(4) + "-ink.png";
    EXPECT_FALSE(QImageReader(mask).read().isNull()) << mask.toStdString();
  }
}

TEST(TypeSpecimensTest, AnEntryMustFitTheSystemsHeightAndTheLetteringBeLargeEnough) {
  const QRectF box(0.1, 0.5, 0.5, 0.05);  // y 0.475 → band 5
  SpecimenTable table;
  table[5] = SpecimenEntry{0.045, QImage(), box, "Words", 1};
  TextSystem half = systemAt("caption", box);
  half.heightFrac = 0.025;  // the entry is twice as tall
  EXPECT_EQ(StyleReference::specimenEntry(half, table), nullptr);
  TextSystem same = systemAt("caption", box);
  EXPECT_EQ(StyleReference::specimenEntry(same, table), &table.at(5));
  // Bands b, b − 1, b + 1: the best score wins, the first of equal ones.
  table[4] = SpecimenEntry{0.05, QImage(), QRectF(0.1, 0.55, 0.5, 0.05), "Higher", 2};
  table[6] = SpecimenEntry{0.05, QImage(), QRectF(0.1, 0.45, 0.5, 0.05), "Lower", 3};
  EXPECT_EQ(StyleReference::specimenEntry(same, table)->string, "Higher");

  Scene scene;
  scene.add("title", "Tiny Title", 0.4, 0.019, 1);
  scene.systems.first().heightFrac = 0.019;
  scene.finish();
  QList<Asked> asked;
  const auto out = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  EXPECT_FALSE(out.first().specimenPath.has_value());
  EXPECT_TRUE(asked.isEmpty());
}

TEST(TypeSpecimensTest, TheFullSizeFrameIsCutWhenItCanBeRead) {
  Scene scene;
  scene.add("caption", "CAPTION IN CAPS", 0.8, 0.05, 7.25);
  scene.systems.first().uppercase = true;
  scene.finish();
  QImage full = blankFrame(2);
  drawLine(full, "CAPTION IN CAPS", 0.8, 0.05, 2);
  QList<double> askedAt;
  const StyleReference::FullFrameSource source = [&](double at) -> QCoro::Task<QImage> {
    askedAt.append(at);
    co_return QImage(full);
  };
  QList<Asked> asked;
  const auto out = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, source, noting(&asked)));
  EXPECT_EQ(askedAt, QList<double>{7.25});
  ASSERT_TRUE(out.first().specimenPath.has_value());
  const QImage specimen = QImageReader(*out.first().specimenPath).read();
  const QRect grown = FontMatch::grownRect(scene.table.begin()->second.box, full.size());
  EXPECT_EQ(specimen.size(), grown.size()) << "cut from the 2× frame";
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked.first().isTitle) << "an upper-case caption is ranked as a title";

  // Without the full-size frame the sampled one serves.
  const auto fallback = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  ASSERT_TRUE(fallback.first().specimenPath.has_value());
  EXPECT_EQ(QImageReader(*fallback.first().specimenPath).read().size(),
            FontMatch::grownRect(scene.table.begin()->second.box, scene.frame.size()).size());
}

TEST(TypeSpecimensTest, TwoAnalysesInOneSecondWriteDistinctFiles) {
  const QRegularExpression form("^\\d{13}-caption-2-[0-9a-f]{4}$");
  for (int i = 0; i < 20; ++i) {
    const QString n = StyleReference::specimenName("caption", 2);
    EXPECT_TRUE(form.match(n).hasMatch()) << n.toStdString();
  }

  Scene scene;
  scene.add("caption", "Same caption", 0.8, 0.05, 1);
  scene.finish();
  QList<Asked> asked;
  const auto first = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  const QByteArray firstBytes = [&] {
    QFile f(*first.first().specimenPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  const auto second = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  ASSERT_TRUE(first.first().specimenPath && second.first().specimenPath);
  EXPECT_NE(*first.first().specimenPath, *second.first().specimenPath);
  QFile again(*first.first().specimenPath);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), firstBytes) << "the earlier record's file is untouched";
}

TEST(TypeSpecimensTest, ASpecimenThatCannotBeWrittenLeavesNoPathAndMatchingStillRuns) {
  Scene scene;
  scene.add("caption", "Blocked caption", 0.8, 0.05, 1);
  scene.finish();
  // The specimens folder is a file: nothing can be written into it.
  const QString folder = FontMatch::specimensDirectory();
  QDir(folder).removeRecursively();
  QDir().mkpath(QFileInfo(folder).absolutePath());
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
  }
  QList<Asked> asked;
  const auto out = QCoro::waitFor(
      StyleReference::addSpecimens(scene.systems, scene.table, noFullFrame(), noting(&asked)));
  QFile::remove(folder);
  EXPECT_FALSE(out.first().specimenPath.has_value());
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(out.first().fontMatches.has_value());
}
