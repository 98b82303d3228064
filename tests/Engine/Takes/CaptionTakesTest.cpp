// The caption-look store over a real project store: batches joining one
// group inside the window and opening new ones outside it, the restyle that
// keeps text, x and word times and resets the rest, auditions without undo
// steps, keep's undo step back to the look before the group, discard of a
// group whose clips were partly deleted, groups ending with their document,
// and the events the verbs send. The timeline checker runs on every
// document the store publishes.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using EditFixtures::CheckEveryStep;

const QDateTime kAdoptStart = QDateTime::fromString("2026-05-01T10:00:00Z", Qt::ISODate);

MotionLayer::KaraokeWord timedWord(const QString& text, double start, double end) {
  return {text, start, end};
}

// A caption clip as the caption tool makes it: one text layer in `style`.
MotionClip madeCaption(const QString& text, double start, const QString& style, double x = 0.5) {
  MotionLayer layer;
  layer.text = text;
  layer.x = x;
  layer.y = 0.84;
  layer.sizeRel = 46.0 / 1080;
  TextStyles::apply(*TextStyles::style(style), layer, 1080);
  layer.words = QList<MotionLayer::KaraokeWord>{timedWord(text.section(' ', 0, 0), 0, 0.4)};
  MotionClip c;
  c.name = text.left(20);
  c.prompt = "caption";
  c.spec.durationSeconds = 1.5;
  c.spec.background = "transparent";
  c.spec.layers = {layer};
  c.timelineStart = start;
  c.track = 1;
  return c;
}

struct CaptionTakesTest : ::testing::Test {
  ProjectStore store;
  CaptionTakes takes;
  QDateTime clock = kAdoptStart;
  QStringList fontsLoaded;
  std::unique_ptr<CheckEveryStep> checker;

  void SetUp() override {
    takes.setStore(&store);
    takes.now = [this] { return clock; };
    takes.loadFonts = [this](const TextStyles::Style& s) { fontsLoaded.append(s.id); };
    ProjectState doc;
    VideoClip footage;
    footage.sourceURL = QUrl::fromLocalFile("/footage/talk.mov");
    footage.sourceDuration = 900;
    doc.clips = {footage};
    store.load(doc);
    checker = std::make_unique<CheckEveryStep>(store);
  }

  // One caption batch laid by one undoable edit, as the tool does.
  QList<QUuid> lay(int count, double from, const QString& style = "cine-clean") {
    QList<MotionClip> made;
    for (int i = 0; i < count; ++i)
      made.append(
          madeCaption(QString("line %1 of the talk").arg(i), from + 2 * i, style, 0.3 + i * 0.01));
    store.mutate([&](ProjectState& s) {
      for (const MotionClip& c : made) s.motions.append(c);
    });
    QList<QUuid> ids;
    for (const MotionClip& c : made) ids.append(c.id);
    return ids;
  }
  const MotionClip& clip(const QUuid& id) {
    return store.state().motions.at(store.state().motions.indexOfId(id));
  }
  const MotionLayer& layer(const QUuid& id) { return clip(id).spec.layers.at(0); }
  // The colour a look gives a caption.
  static QString colourOf(const QString& style) {
    MotionLayer l;
    TextStyles::apply(*TextStyles::style(style), l, 1080);
    return l.colorHex;
  }
};

TEST_F(CaptionTakesTest, BatchesInsideTheWindowJoinOneGroupInItsLook) {
  const QList<QUuid> first = lay(2, 0);
  EXPECT_EQ(takes.adopt("G1", first, "cine-clean"), "G1");
  ASSERT_EQ(fontsLoaded.size(), 8) << "every caption look's fonts at a group's start";
  EXPECT_EQ(fontsLoaded,
            (QStringList{"cine-clean", "film-yellow", "doc-serif", "serif-italic", "editorial-caps",
                         "mono-verite", "caption-pill", "karaoke-pop"}));
  takes.select("G1", "film-yellow");
  fontsLoaded.clear();

  clock = kAdoptStart.addSecs(9 * 60);
  const QList<QUuid> second = lay(2, 60, "doc-serif");
  const qint64 revision = store.revision();
  const qsizetype undoDepth = store.undoStack().size();
  EXPECT_EQ(takes.adopt("G2", second, "doc-serif"), "G1");
  EXPECT_FALSE(takes.groups.contains("G2"));
  EXPECT_EQ(takes.groups["G1"].motionIDs, first + second);
  EXPECT_EQ(takes.groups["G1"].styleID, "film-yellow");
  EXPECT_TRUE(fontsLoaded.isEmpty());
  // The joining batch takes the look the user picked, as an audition.
  for (const QUuid& id : second) EXPECT_EQ(layer(id).colorHex, colourOf("film-yellow"));
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(store.undoStack().size(), undoDepth);
  EXPECT_EQ(takes.liveCount("G1", store.state()), 4);

  // The window slides: 9 more minutes after the second batch still joins.
  clock = clock.addSecs(9 * 60);
  EXPECT_EQ(takes.adopt("G3", lay(1, 120, "film-yellow"), "film-yellow"), "G1");
}

TEST_F(CaptionTakesTest, ANewGroupOpensOutsideTheWindowOrAfterTheGroupEnded) {
  const struct {
    const char* name;
    qint64 laterSeconds;
    std::function<void(CaptionTakesTest&)> between;
  } cases[] = {
      {"600 s later", 600, {}},
      {"an hour later", 3600, {}},
      {"after keep", 10, [](CaptionTakesTest& t) { t.takes.keep("G1"); }},
      {"after discard", 10, [](CaptionTakesTest& t) { t.takes.discard("G1"); }},
  };
  double at = 0;  // each case lays its captions after the last one's
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    takes.groups.clear();
    takes.lastAdopted.reset();
    clock = kAdoptStart;
    takes.adopt("G1", lay(1, at), "cine-clean");
    if (c.between) c.between(*this);
    clock = kAdoptStart.addSecs(c.laterSeconds);
    fontsLoaded.clear();
    EXPECT_EQ(takes.adopt("G2", lay(1, at + 10, "film-yellow"), "film-yellow"), "G2");
    at += 100;
    EXPECT_EQ(takes.groups["G2"].styleID, "film-yellow");
    EXPECT_FALSE(takes.groups["G2"].isKept);
    EXPECT_EQ(fontsLoaded.size(), 8);
  }
}

// Groups go with their document: a batch on another document never joins a
// group of the one before, even inside the window, and a load drops them.
TEST_F(CaptionTakesTest, GroupsGoWithTheirDocument) {
  takes.adopt("G1", lay(2, 0), "cine-clean");
  QSignalSpy changed(&takes, &TakeStore::groupsChanged);
  checker.reset();  // a load is not an edit
  ProjectState other;
  store.load(other);
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_EQ(changed.count(), 1);
  checker = std::make_unique<CheckEveryStep>(store);
  clock = kAdoptStart.addSecs(30);
  EXPECT_EQ(takes.adopt("G2", lay(1, 0), "cine-clean"), "G2");

  // A store assigned without following its loads: the document's identity
  // still keeps the groups apart.
  CaptionTakes loose;
  loose.now = [this] { return clock; };
  loose.loadFonts = [](const TextStyles::Style&) {};
  loose.store = &store;
  loose.adopt("A", {}, "cine-clean");
  checker.reset();
  store.load(ProjectState{});
  EXPECT_EQ(loose.adopt("B", {}, "cine-clean"), "B");
}

TEST_F(CaptionTakesTest, RestyleKeepsTextXAndWordsAndResetsTheRest) {
  MotionClip c = madeCaption("first line", 4, "karaoke-pop", 0.37);
  MotionLayer& a = c.spec.layers[0];
  a.fontName = "Old Face";
  a.animations = {MotionAnimation{}};
  a.backgroundHex = "#112233";
  a.glowColorHex = "#445566";
  a.delivery = "typewriter";
  const QList<MotionLayer::KaraokeWord> words{timedWord("first", 0, 0.3),
                                              timedWord("line", 0.3, 0.7)};
  a.words = words;
  MotionLayer second = a;
  second.text = "second text";
  second.x = 0.8;
  second.words.reset();
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  MotionLayer child = a;
  child.text = "inside a group";
  group.children = QList<MotionLayer>{child};
  MotionLayer shape;
  shape.kind = MotionLayer::Kind::rect;
  shape.colorHex = "#FF0000";
  c.spec.layers = {a, shape, second, group};
  MotionClip untouched = madeCaption("not in the set", 9, "karaoke-pop");

  ProjectState s;
  s.motions = {c, untouched};
  // A look with nothing in it shows the reset layer as it is.
  const TextStyles::Style bare{"bare", "Bare", "caption", "", QJsonObject{}};
  CaptionTakes::restyle(s, {c.id}, bare);
  const MotionClip& out = s.motions.at(0);
  MotionLayer expectedA;
  expectedA.text = "first line";
  expectedA.x = 0.37;
  expectedA.words = words;
  EXPECT_EQ(out.spec.layers.at(0), expectedA);
  EXPECT_EQ(out.spec.layers.at(0).colorHex, "#F1ECE5");
  EXPECT_EQ(out.spec.layers.at(0).sizeRel, 0.4);
  EXPECT_EQ(out.spec.layers.at(0).y, 0.5);
  EXPECT_TRUE(out.spec.layers.at(0).animations.isEmpty());
  EXPECT_FALSE(out.spec.layers.at(0).fontName || out.spec.layers.at(0).delivery);
  MotionLayer expectedSecond;
  expectedSecond.text = "second text";
  expectedSecond.x = 0.8;
  EXPECT_EQ(out.spec.layers.at(2), expectedSecond);
  EXPECT_EQ(out.spec.layers.at(1), shape);
  EXPECT_EQ(out.spec.layers.at(3), group) << "group children stay as they are";
  EXPECT_EQ(out.name, c.name);
  EXPECT_EQ(out.timelineStart, c.timelineStart);
  EXPECT_EQ(out.spec.durationSeconds, c.spec.durationSeconds);
  EXPECT_EQ(s.motions.at(1), untouched);

  // A real look: the reset layer, then the look on top.
  CaptionTakes::restyle(s, {c.id}, *TextStyles::style("doc-serif"));
  MotionLayer styled = expectedA;
  TextStyles::apply(*TextStyles::style("doc-serif"), styled, 1080);
  EXPECT_EQ(s.motions.at(0).spec.layers.at(0), styled);
  EXPECT_EQ(s.motions.at(0).spec.layers.at(0).fontName, "Noto Serif");
}

TEST_F(CaptionTakesTest, SelectAuditionsWithoutAnUndoStep) {
  store.mutate([](ProjectState& s) { s.name = "renamed"; });
  const QList<QUuid> ids = lay(3, 0);
  takes.adopt("G1", ids, "cine-clean");
  fontsLoaded.clear();
  QSignalSpy changed(&takes, &TakeStore::groupChanged);

  const qint64 revision = store.revision();
  const qsizetype depth = store.undoStack().size();
  takes.select("G1", "film-yellow");
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(store.undoStack().size(), depth);
  EXPECT_EQ(takes.groups["G1"].styleID, "film-yellow");
  EXPECT_EQ(fontsLoaded, QStringList{"film-yellow"});
  EXPECT_EQ(changed.count(), 1);
  for (const QUuid& id : ids) EXPECT_EQ(layer(id).colorHex, colourOf("film-yellow"));

  // Refusals: the group's own look, an unknown look, an unknown group.
  for (const auto& [group, style] : {std::pair<QString, QString>{"G1", "film-yellow"},
                                     {"G1", "no-such-look"},
                                     {"nope", "doc-serif"}}) {
    SCOPED_TRACE((group + " " + style).toStdString());
    takes.select(group, style);
    EXPECT_EQ(store.revision(), revision + 1);
    EXPECT_EQ(takes.groups["G1"].styleID, "film-yellow");
  }
  EXPECT_EQ(changed.count(), 1);

  // The next undo skips the audition and takes the captions away.
  store.undo();
  EXPECT_EQ(takes.liveCount("G1", store.state()), 0);
  EXPECT_EQ(store.state().name, "renamed");
}

// Keep's step goes back to the look the captions had before the group
// (the audition on screen being the document before it, an undo would
// otherwise change nothing), and the next undo to the edit before that.
TEST_F(CaptionTakesTest, KeepIsOneStepBackToTheLookBeforeTheGroup) {
  store.mutate([](ProjectState& s) { s.name = "before the captions"; });
  const QList<QUuid> ids = lay(2, 0);
  const MotionClip made = clip(ids[0]);
  takes.adopt("G1", ids, "cine-clean");
  takes.select("G1", "film-yellow");
  takes.select("G1", "caption-pill");
  const qsizetype depth = store.undoStack().size();
  takes.keep("G1");
  EXPECT_TRUE(takes.groups["G1"].isKept);
  EXPECT_EQ(store.undoStack().size(), depth + 1);
  EXPECT_TRUE(store.redoStack().isEmpty());
  EXPECT_EQ(layer(ids[0]).colorHex, colourOf("caption-pill"));

  // The group follows the screen: open again in the look as made, then
  // kept in the kept look once the keep is redone.
  store.undo();
  EXPECT_EQ(clip(ids[0]), made) << "the look the caption run gave";
  EXPECT_FALSE(takes.groups["G1"].isKept);
  EXPECT_EQ(takes.groups["G1"].styleID, "cine-clean");
  store.redo();
  EXPECT_EQ(layer(ids[0]).colorHex, colourOf("caption-pill"));
  EXPECT_TRUE(takes.groups["G1"].isKept);
  EXPECT_EQ(takes.groups["G1"].styleID, "caption-pill");
  store.undo();
  store.undo();
  EXPECT_EQ(takes.liveCount("G1", store.state()), 0);
  EXPECT_EQ(store.state().name, "before the captions");

  // Refusals change nothing: unknown group, no store.
  const qint64 revision = store.revision();
  takes.keep("nope");
  CaptionTakes lone;
  lone.loadFonts = [](const TextStyles::Style&) {};
  lone.adopt("L", ids, "cine-clean");
  lone.keep("L");
  EXPECT_FALSE(lone.groups["L"].isKept);
  EXPECT_EQ(store.revision(), revision);
}

TEST_F(CaptionTakesTest, KeepBacksOutTheJoinedBatchToItsOwnLook) {
  const QList<QUuid> first = lay(1, 0);
  takes.adopt("G1", first, "cine-clean");
  clock = kAdoptStart.addSecs(60);
  const QList<QUuid> second = lay(1, 30, "doc-serif");
  const MotionClip madeSecond = clip(second[0]);
  takes.adopt("G2", second, "doc-serif");
  EXPECT_EQ(layer(second[0]).colorHex, colourOf("cine-clean"));
  // The user moves a caption after it joined: the undo keeps the move.
  store.mutate(
      [&](ProjectState& s) { s.motions[s.motions.indexOfId(second[0])].spec.layers[0].x = 0.2; });
  takes.keep("G1");
  store.undo();
  MotionClip expected = madeSecond;
  expected.spec.layers[0].x = 0.2;
  EXPECT_EQ(clip(second[0]), expected);
}

TEST_F(CaptionTakesTest, DiscardRemovesTheClipsLeftInOneStep) {
  StandInBackend analytics;
  analytics.useAsAnalytics();
  QorAnalytics::testing::reset();
  QorAnalytics::setup();
  ASSERT_TRUE(QorAnalytics::isConfigured());
  const auto events = [&](const QString& name) { return analytics.analyticsEvents(name); };

  const QList<QUuid> ids = lay(12, 0);
  const QList<QUuid> others = lay(2, 40);
  takes.adopt("G1", ids, "cine-clean");
  takes.select("G1", "mono-verite");
  takes.keep("G1");
  store.mutate([&](ProjectState& s) {
    for (int i : {1, 5, 9}) s.motions.removeAt(s.motions.indexOfId(ids[i]));
  });
  EXPECT_EQ(takes.liveCount("G1", store.state()), 9);
  QSignalSpy removed(&takes, &TakeStore::groupRemoved);
  const qsizetype motions = store.state().motions.size();
  const qsizetype depth = store.undoStack().size();
  takes.discard("G1");
  EXPECT_EQ(store.state().motions.size(), motions - 9);
  EXPECT_EQ(store.undoStack().size(), depth + 1);
  for (const QUuid& id : others) EXPECT_TRUE(store.state().motions.containsId(id));
  EXPECT_FALSE(takes.groups.contains("G1"));
  EXPECT_EQ(removed.count(), 1);
  takes.discard("G1");  // gone: nothing
  EXPECT_EQ(store.undoStack().size(), depth + 1);
  store.undo();
  EXPECT_EQ(store.state().motions.size(), motions);

  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return events("caption_takes_discarded").size() == 1; }, 60000));
  EXPECT_EQ(events("caption_takes_discarded")[0].value("count").toInt(), 12);
  ASSERT_EQ(events("caption_style_selected").size(), 1);
  EXPECT_EQ(events("caption_style_selected")[0].value("style").toString(), "mono-verite");
  ASSERT_EQ(events("caption_style_kept").size(), 1);
  EXPECT_EQ(events("caption_style_kept")[0].value("style").toString(), "mono-verite");
  QorAnalytics::testing::reset();
}

TEST_F(CaptionTakesTest, ReopenClearsOnlyTheKeptMark) {
  const QList<QUuid> ids = lay(2, 0);
  takes.adopt("G1", ids, "cine-clean");
  const qint64 revision = store.revision();
  takes.reopen("G1");  // not kept: nothing
  takes.reopen("nope");
  EXPECT_FALSE(takes.groups["G1"].isKept);
  EXPECT_EQ(store.revision(), revision);
  takes.keep("G1");
  const qint64 kept = store.revision();
  takes.reopen("G1");
  EXPECT_FALSE(takes.groups["G1"].isKept);
  EXPECT_EQ(store.revision(), kept);
  EXPECT_EQ(takes.liveCount("nope", store.state()), 0);
}

}  // namespace
