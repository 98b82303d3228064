// The caption take card over a real caption-look store and project store on
// the offscreen platform: when it shows, its grid per frame shape, the
// header, taps on the tiles (a look auditioned; the active and the kept
// tile change nothing), Keep and the way back, Remove as one undo step, and
// how it comes in and eases into a new look.

#include "Design/QorButton.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/CaptionLookPreviews.h"
#include "Engine/Takes/TakeStores.h"
#include "support/AnimationClock.h"
#include "support/TestSupport.h"
#include "UI/Takes/CaptionTakeCard.h"
#include "UI/Takes/TakeCardChange.h"
#include "UI/Takes/TakeText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <functional>
#include <memory>

namespace {

MotionClip cardLine(const QString& text, double start) {
  MotionLayer layer;
  layer.text = text;
  TextStyles::apply(*TextStyles::style("cine-clean"), layer, 1080);
  MotionClip c;
  c.name = text;
  c.prompt = "caption";
  c.spec.durationSeconds = 1.5;
  c.spec.background = "transparent";
  c.spec.layers = {layer};
  c.timelineStart = start;
  c.track = 1;
  return c;
}

struct CaptionCard : ::testing::Test {
  ProjectStore store;
  CaptionTakes takes;
  std::unique_ptr<CaptionTakeCard> card;
  QList<QUuid> ids;

  void SetUp() override {
    takes.setStore(&store);
    takes.loadFonts = [](const TextStyles::Style&) {};
  }
  void TearDown() override { card.reset(); }

  void open(CanvasRatio ratio, int lines) {
    ProjectState doc;
    doc.ratio = ratio;
    store.load(doc);
    QList<MotionClip> made;
    for (int i = 0; i < lines; ++i)
      made.append(cardLine(QString("caption line %1").arg(i), 2.0 * i));
    store.mutate([&](ProjectState& s) {
      for (const MotionClip& c : made) s.motions.append(c);
    });
    ids.clear();
    for (const MotionClip& c : made) ids.append(c.id);
    takes.adopt("G1", ids, "cine-clean");
  }
  void show() {
    card = std::make_unique<CaptionTakeCard>("G1", takes, store);
    card->resize(440, std::max(40, card->cardHeight(440)));
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card->graphicsEffect() == nullptr; }))
        << "the entry has settled";
    relayout();
  }
  void relayout() {
    card->resize(440, std::max(40, card->cardHeight(440)));
    QCoreApplication::processEvents();
  }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  LookTile* tile(const QString& id) {
    for (LookTile* t : card->tiles())
      if (t->style().id == id) return t;
    return nullptr;
  }
};

TEST_F(CaptionCard, ShowsOnlyWhileTheGroupHasCaptionsInTheProject) {
  open(CanvasRatio::wide, 2);
  show();
  EXPECT_TRUE(card->isVisible());
  EXPECT_GT(card->cardHeight(440), 0);
  store.mutate([&](ProjectState& s) {
    s.motions.removeIf([&](const MotionClip& m) { return ids.contains(m.id); });
  });
  EXPECT_FALSE(card->isShowing());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->isHidden(); }));
  EXPECT_EQ(card->cardHeight(440), 0);
  store.undo();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->isVisible(); }));
  EXPECT_GT(card->cardHeight(440), 0);

  // An id the store never had: nothing at all.
  CaptionTakeCard stranger("no-such-group", takes, store);
  EXPECT_EQ(stranger.cardHeight(440), 0);
  EXPECT_FALSE(stranger.previews()->prepared());
}

TEST_F(CaptionCard, TheGridAndTheKeptTileFollowTheFrameShape) {
  const struct {
    const char* name;
    CanvasRatio ratio;
    int columns;
    int keptWidth;
  } cases[] = {{"16:9", CanvasRatio::wide, 2, 168},
               {"9:16", CanvasRatio::vertical, 3, 96},
               {"1:1", CanvasRatio::square, 2, 168}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.ratio, 1);
    show();
    ASSERT_EQ(card->tiles().size(), qsizetype(TextStyles::styles("caption").size()));
    ASSERT_EQ(card->tiles().size(), 8);
    EXPECT_EQ(card->columns(), c.columns);
    const QList<LookTile*> tiles = card->tiles();
    // The first row holds `columns` tiles side by side; the next starts below.
    for (int i = 1; i < c.columns; ++i) EXPECT_EQ(tiles[i]->y(), tiles[0]->y());
    EXPECT_GT(tiles[c.columns]->y(), tiles[0]->y());
    EXPECT_EQ(tiles[c.columns]->x(), tiles[0]->x());
    const QSizeF frame = canvasRatioRenderSize(c.ratio);
    EXPECT_NEAR(tiles[0]->pictureRect().width() / tiles[0]->pictureRect().height(),
                frame.width() / frame.height(), 0.01);
    takes.keep("G1");
    relayout();
    ASSERT_TRUE(card->keptTile());
    EXPECT_TRUE(card->keptRow()->isVisible());
    EXPECT_FALSE(card->grid()->isVisible());
    EXPECT_EQ(card->keptTile()->width(), c.keptWidth);
    card.reset();
  }
}

TEST_F(CaptionCard, TheHeaderCountsLiveLinesAndNamesTheLook) {
  open(CanvasRatio::wide, 1);
  show();
  EXPECT_EQ(card->header()->text(), QString::fromUtf8("1 line · Cine clean"));
  EXPECT_EQ(CaptionTakeCard::countLine(3, "doc-serif"),
            QString::fromUtf8("3 lines · Documentary serif"));
  EXPECT_EQ(CaptionTakeCard::countLine(2, "gone-look"), QString::fromUtf8("2 lines · gone-look"));

  // "Caption look" and the count share their first baseline, though their
  // type differs in size.
  auto baseline = [&](const TakeText* t) {
    return t->mapTo(card.get(), QPoint(0, t->contentsRect().top())).y() +
           QFontMetricsF(t->font()).ascent();
  };
  ASSERT_GT(QFontMetricsF(card->headerTitle()->font()).ascent(),
            QFontMetricsF(card->header()->font()).ascent() + 1);
  EXPECT_NEAR(baseline(card->headerTitle()), baseline(card->header()), 0.5);
}

TEST_F(CaptionCard, TapsAuditionKeepAndPickAgain) {
  open(CanvasRatio::wide, 3);
  show();
  ASSERT_TRUE(tile("cine-clean")->isActive());

  // The active tile: nothing.
  qint64 revision = store.revision();
  click(tile("cine-clean"));
  EXPECT_EQ(store.revision(), revision);

  // Another tile: that look on every caption, no undo step.
  const qsizetype depth = store.undoStack().size();
  click(tile("film-yellow"));
  EXPECT_EQ(takes.groups["G1"].styleID, "film-yellow");
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(store.undoStack().size(), depth);
  EXPECT_TRUE(tile("film-yellow")->isActive());
  EXPECT_FALSE(tile("cine-clean")->isActive());
  EXPECT_EQ(card->header()->text(), QString::fromUtf8("3 lines · Film yellow"));

  // Keep: one undo step, the kept row.
  click(card->keepButton());
  EXPECT_TRUE(takes.groups["G1"].isKept);
  EXPECT_EQ(store.undoStack().size(), depth + 1);
  relayout();
  EXPECT_TRUE(card->keptRow()->isVisible());
  EXPECT_EQ(card->keptName()->text(), "Film yellow");

  // The kept tile takes no clicks.
  revision = store.revision();
  QTest::mouseClick(card.get(), Qt::LeftButton, {},
                    card->keptTile()->mapTo(card.get(), card->keptTile()->rect().center()));
  EXPECT_EQ(store.revision(), revision);
  EXPECT_TRUE(takes.groups["G1"].isKept);

  // Back to the grid with the kept look active.
  click(card->pickAnotherButton());
  EXPECT_FALSE(takes.groups["G1"].isKept);
  relayout();
  EXPECT_TRUE(card->grid()->isVisible());
  EXPECT_TRUE(tile("film-yellow")->isActive());
  EXPECT_EQ(store.revision(), revision);
}

// Keep's undo puts the look as made back: the card reads as an open group
// in that look again, and the redo shows the kept look kept.
TEST_F(CaptionCard, UndoAndRedoOfKeepShowTheLookOnScreen) {
  open(CanvasRatio::wide, 3);
  show();
  click(tile("caption-pill"));
  click(card->keepButton());
  relayout();
  ASSERT_TRUE(card->keptRow()->isVisible());
  ASSERT_EQ(card->keptName()->text(), "Caption pill");

  store.undo();
  relayout();
  EXPECT_FALSE(takes.groups["G1"].isKept);
  EXPECT_EQ(takes.groups["G1"].styleID, "cine-clean");
  EXPECT_FALSE(card->keptRow()->isVisible());
  EXPECT_TRUE(card->grid()->isVisible());
  EXPECT_TRUE(tile("cine-clean")->isActive());
  EXPECT_FALSE(tile("caption-pill")->isActive());
  EXPECT_EQ(card->header()->text(), QString::fromUtf8("3 lines · Cine clean"));

  store.redo();
  relayout();
  EXPECT_TRUE(takes.groups["G1"].isKept);
  EXPECT_EQ(takes.groups["G1"].styleID, "caption-pill");
  EXPECT_TRUE(card->keptRow()->isVisible());
  EXPECT_EQ(card->keptName()->text(), "Caption pill");

  // Undone again, an edit that leaves the captions alone changes nothing.
  store.undo();
  store.mutate([](ProjectState& s) { s.frameRate = 25; });
  EXPECT_FALSE(takes.groups["G1"].isKept);
  EXPECT_EQ(takes.groups["G1"].styleID, "cine-clean");
  click(tile("caption-pill"));
  click(card->keepButton());
  ASSERT_TRUE(takes.groups["G1"].isKept);

  // Reopened and auditioned back to the kept look, the group stays open.
  click(card->pickAnotherButton());
  click(tile("cine-clean"));
  click(tile("caption-pill"));
  EXPECT_FALSE(takes.groups["G1"].isKept);
}

TEST_F(CaptionCard, RemoveTakesTheCaptionsAwayInOneStep) {
  open(CanvasRatio::wide, 3);
  show();
  const qsizetype depth = store.undoStack().size();
  click(card->removeButton());
  EXPECT_EQ(store.undoStack().size(), depth + 1);
  EXPECT_TRUE(store.state().motions.isEmpty());
  EXPECT_FALSE(takes.groups.contains("G1"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->isHidden(); }));
  store.undo();
  EXPECT_EQ(store.state().motions.size(), 3);
}

// The previews start when the card first shows and fill in tile by tile.
TEST_F(CaptionCard, TilesFillWithTheirPreviews) {
  open(CanvasRatio::wide, 2);
  show();
  EXPECT_TRUE(card->previews()->prepared());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card->previews()->done(); }, 120000));
  for (LookTile* t : card->tiles()) EXPECT_TRUE(t->hasImage()) << t->style().id.toStdString();
}

}  // namespace

namespace {

// The caption card comes in from 6 points to the trailing side while it
// fades in (not the other cards' rise), over 0.2 s, eased in and out.
TEST_F(CaptionCard, ComesInFromTheTrailingSide) {
  open(CanvasRatio::wide, 2);
  AnimationClock clock;
  card = std::make_unique<CaptionTakeCard>("G1", takes, store);
  card->resize(440, 300);
  card->show();
  const MotionCurve curve = MotionCurve::easeInOut();
  const struct {
    int ms;
    double progress;
  } moments[] = {{0, 0}, {100, curve.at(0.1, 0.2)}, {200, 1}};
  for (const auto& m : moments) {
    SCOPED_TRACE(m.ms);
    clock.advanceTo(m.ms);
    EXPECT_NEAR(card->entryShift(), 6 * (1 - m.progress), 0.05);
    EXPECT_EQ(card->entryOffset(), 0) << "no vertical rise";
    EXPECT_NEAR(card->entryPresence(), m.progress, 0.01);
  }
  EXPECT_FALSE(card->graphicsEffect()) << "settled, it draws plainly";
}

// A new look eases the card over 0.2 s, keeping (and reopening) over 0.22 s.
TEST_F(CaptionCard, ALookEasesInAndKeepingEasesLonger) {
  const struct {
    const char* name;
    std::function<void(CaptionCard&)> change;
    int ms;
  } cases[] = {
      {"a tile picks a look", [](CaptionCard& t) { t.click(t.tile("film-yellow")); }, 200},
      {"Keep", [](CaptionCard& t) { t.click(t.card->keepButton()); }, 220},
  };
  const MotionCurve curve = MotionCurve::easeInOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(CanvasRatio::wide, 1);
    show();
    AnimationClock clock;
    c.change(*this);
    TakeCardChange* change = card->change();
    ASSERT_TRUE(change->isRunning());
    EXPECT_DOUBLE_EQ(change->progress(), 0);
    clock.advance(c.ms / 2);
    EXPECT_NEAR(change->progress(), curve.at(c.ms / 2000.0, c.ms / 1000.0), 0.01);
    clock.advance(c.ms / 2 - 2);
    EXPECT_TRUE(change->isRunning());
    clock.advance(2);
    EXPECT_FALSE(change->isRunning());
    EXPECT_FALSE(change->isVisible());
    card.reset();
  }
}

}  // namespace

namespace {

// A look tile's hover eases out over 0.14 s and its picture fades in with an
// ease-out of 0.2 s; with reduce motion both change at once.
TEST(LookTileMotion, HoverAndPictureEaseOutOrChangeAtOnce) {
  const struct {
    const char* name;
    bool reduce;
  } cases[] = {{"easing", false}, {"reduce motion", true}};
  const MotionCurve out = MotionCurve::easeOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationClock clock;
    if (c.reduce) Motion::setInstant(true);  // as the setting puts it
    LookTile tile(*TextStyles::style("cine-clean"), true);
    tile.resize(160, tile.heightForWidth(160));
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));

    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(&tile, &enter);
    clock.advance(0);
    clock.advance(70);
    EXPECT_NEAR(tile.hoverLook(), c.reduce ? 1 : out.at(0.07, 0.14), 0.005);
    clock.advance(70);
    EXPECT_EQ(tile.hoverLook(), 1);

    QImage picture(32, 18, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    tile.setImage(picture);
    clock.advance(0);
    EXPECT_EQ(tile.arrival(), c.reduce ? 1 : 0);
    clock.advance(100);
    EXPECT_NEAR(tile.arrival(), c.reduce ? 1 : out.at(0.1, 0.2), 0.005);
    clock.advance(100);
    EXPECT_EQ(tile.arrival(), 1);
    Motion::setInstant(false);
  }
}

}  // namespace
