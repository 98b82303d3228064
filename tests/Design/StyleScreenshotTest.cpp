// A picture of the shared looks, saved as
// <build>/tests/screenshots/design-style.png: the type ramp, an eyebrow, a
// timecode, the four buttons at rest, lit and disabled, and a backdrop.

#include "Design/FrostedBackdrop.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/Timecode.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

namespace {

QLabel* text(QWidget* parent, const QString& words, const QFont& font, const QColor& colour,
             QPoint at) {
  auto* label = new QLabel(words, parent);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  label->move(at);
  label->adjustSize();
  return label;
}

TEST(StyleScreenshot, DrawsTheSharedLooks) {
  QWidget sheet;
  QPalette p = sheet.palette();
  p.setColor(QPalette::Window, QorColors::bg);
  sheet.setPalette(p);
  sheet.setAutoFillBackground(true);
  sheet.resize(720, 420);

  text(&sheet, QStringLiteral("Make the cut"), QorFont::qorDisplay(), QorColors::fg, {24, 20});
  text(&sheet, QStringLiteral("Body text in cream."), QorFont::qorBody(), QorColors::fg, {24, 64});
  text(&sheet, QStringLiteral("A caption at 60 %."), QorFont::qorCaption(), QorColors::fg60,
       {24, 86});
  text(&sheet, Timecode::format(3725.5, 25), QorFont::qorMono(), QorColors::accent, {24, 106});
  QorEyebrowModifier::apply(
      *text(&sheet, QStringLiteral("EXPORT FOLDER"), QFont(), QorColors::fg, {24, 130}));

  const QorButtonKind kinds[] = {QorButtonKind::primary, QorButtonKind::ghost, QorButtonKind::icon,
                                 QorButtonKind::stop};
  const QString labels[] = {QStringLiteral("Export"), QStringLiteral("Cancel"), QStringLiteral("+"),
                            QStringLiteral("■")};
  QList<QorButton*> lit;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      auto* b = new QorButton(kinds[row], labels[row], &sheet);
      b->resize(b->sizeHint());
      b->move(24 + column * 130, 160 + row * 44);
      if (column == 1) lit << b;
      if (column == 2) b->setEnabled(false);
    }
  }
  auto* panel = new QWidget(&sheet);
  panel->setGeometry(440, 160, 250, 170);
  new FrostedBackdrop(QorColors::accent, 0.08, panel);
  text(panel, QStringLiteral("frosted backdrop"), QorFont::qorCaption(), QorColors::fg80, {16, 16});

  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // One pointer lights one button; the picture shows a lit one of each kind.
  for (QorButton* b : lit) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(b, &enter);
  }
  QTest::qWait(200);  // the hover animations end

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QImage shot = sheet.grab().toImage();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/design-style.png")));
}

}  // namespace
