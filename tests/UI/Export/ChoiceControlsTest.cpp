#include "UI/Export/FormatRow.h"
#include "UI/Export/ResolutionChip.h"

#include "ExportFixture.h"

#include "Design/QorColors.h"

#include <QApplication>
#include <QCursor>
#include <QSignalSpy>

namespace {

using namespace ExportTest;

TEST(FormatRowTexts, EveryFormatHasItsTitleSubtitleAndTag) {
  const struct {
    Exporter::Format format;
    QString title, subtitle, tag;
  } cases[] = {
      {Exporter::Format::mp4H264, "MP4", "H.264 \u00B7 plays everywhere", ".mp4"},
      {Exporter::Format::hevc, "MP4 \u00B7 HEVC", "H.265 \u00B7 smaller files", ".mp4"},
      {Exporter::Format::movH264, "MOV", "H.264 \u00B7 QuickTime", ".mov"},
      {Exporter::Format::prores422, "ProRes 422", "MOV \u00B7 for finishing", ".mov"},
      {Exporter::Format::audioM4A, "Audio only", "M4A \u00B7 sound only", ".m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const FormatTexts texts = FormatTexts::of(c.format);
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.subtitle, c.subtitle);
    EXPECT_EQ(texts.extensionTag, c.tag);
  }
}

struct ChoiceControls : ExportViews {
  QWidget* under = nullptr;

  // The real pointer away from every window: an earlier test of the process
  // may have left it where these controls are shown, and the one under it
  // would take a real hover besides the ones the cases make.
  ChoiceControls() { QCursor::setPos(-1000, -1000); }

  // Moves the pointer onto `w` (off every control, for null): the control
  // left gets a leave event, the one entered an enter event.
  void hover(QWidget* w) {
    if (under == w) return;
    if (under) {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(under, &leave);
    }
    if (w) {
      const QPointF at = QRectF(w->rect()).center();
      QEnterEvent enter(at, at, w->mapToGlobal(at));
      QApplication::sendEvent(w, &enter);
    }
    under = w;
    settle();
  }
};

TEST_F(ChoiceControls, RowBackgroundFollowsSelectionBeforeHover) {
  auto* selected = new FormatRow(Exporter::Format::mp4H264, true, &window);
  auto* other = new FormatRow(Exporter::Format::hevc, false, &window);
  selected->setGeometry(10, 10, 320, 40);
  other->setGeometry(10, 60, 320, 40);
  selected->show();
  other->show();
  settle();

  const struct {
    const char* name;
    QWidget* pointer;
    double selectedFill, otherFill;
  } cases[] = {
      {"no hover", nullptr, 0.05, 0},
      {"hovering the selected row keeps 5 %", selected, 0.05, 0},
      {"hovering another row gives it 3.5 %", other, 0.05, 0.035},
      {"leaving clears the hover", nullptr, 0.05, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hover(c.pointer);
    EXPECT_EQ(selected->backgroundColour(), QorColors::white(c.selectedFill));
    EXPECT_EQ(other->backgroundColour(), QorColors::white(c.otherFill));
  }
  EXPECT_EQ(selected->ringColour(), QorColors::accent);
  EXPECT_EQ(other->ringColour(), QorColors::white(0.18));
  EXPECT_EQ(selected->tagColour(), QorColors::fg45);
  EXPECT_EQ(other->tagColour(), QorColors::fg20);

  // The dot is painted in the accent colour at the ring's centre, only on
  // the selected row, once the selection animation has ended.
  auto dotAt = [](FormatRow* row) {
    const QImage image = row->grab().toImage();
    const QPoint centre(int(11 + 13 / 2.0), row->height() / 2);
    return image.pixelColor(centre * image.devicePixelRatio());
  };
  // The animation's last step runs on a timer: a busy machine delays it.
  TestSupport::waitUntil([&] { return dotAt(selected) == QorColors::accent; });
  EXPECT_EQ(dotAt(selected), QorColors::accent);
  EXPECT_NE(dotAt(other), QorColors::accent);
}

TEST_F(ChoiceControls, ClickingASelectedControlReportsTheClickAgain) {
  auto* row = new FormatRow(Exporter::Format::movH264, true, &window);
  auto* chip = new ResolutionChip("1080p", "1920\u00D71080", true, &window);
  row->setGeometry(10, 10, 320, 40);
  chip->setGeometry(10, 60, 80, 44);
  row->show();
  chip->show();
  QSignalSpy rowClicks(row, &QAbstractButton::clicked);
  QSignalSpy chipClicks(chip, &QAbstractButton::clicked);
  // The whole rectangle takes the click, the padding's corner too.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() - 3));
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(rowClicks.count(), 2);
  EXPECT_EQ(chipClicks.count(), 1);
  EXPECT_TRUE(row->isSelected());  // the row never changes its own selection
}

TEST_F(ChoiceControls, ChipColoursByStateAndTheSelectedLookSurvivesHover) {
  auto* selected = new ResolutionChip("1080p", "1920\u00D71080", true, &window);
  auto* other = new ResolutionChip("4K", "3840\u00D72160", false, &window);
  selected->setGeometry(10, 10, 80, 44);
  other->setGeometry(100, 10, 80, 44);
  selected->show();
  other->show();
  QColor inkSub = QorColors::ink;
  inkSub.setAlphaF(0.6f);

  const struct {
    const char* name;
    QWidget* pointer;
    QColor selectedBackground, otherBackground;
  } cases[] = {
      {"rest", nullptr, QorColors::cream, QorColors::white(0.045)},
      {"hovering the selected chip", selected, QorColors::cream, QorColors::white(0.045)},
      {"hovering the other chip", other, QorColors::cream, QorColors::white(0.07)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hover(c.pointer);
    EXPECT_EQ(selected->backgroundColour(), c.selectedBackground);
    EXPECT_EQ(selected->labelColour(), QorColors::ink);
    EXPECT_EQ(selected->subColour(), inkSub);
    EXPECT_EQ(other->backgroundColour(), c.otherBackground);
    EXPECT_EQ(other->labelColour(), QorColors::fg60);
    EXPECT_EQ(other->subColour(), QorColors::fg30);
  }
  // Drawn: the selected chip's middle column is cream away from its text.
  hover(selected);
  const auto middle = [&] {
    const QImage image = selected->grab().toImage();
    return image.pixelColor(QPoint(4, selected->height() / 2) * image.devicePixelRatio());
  };
  TestSupport::waitUntil([&] { return middle() == QorColors::cream; });  // the animation ends
  const QImage image = selected->grab().toImage();
  EXPECT_EQ(image.pixelColor(QPoint(4, selected->height() / 2) * image.devicePixelRatio()),
            QorColors::cream);
}

}  // namespace
