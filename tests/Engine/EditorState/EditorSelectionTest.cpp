// Selection, motion focus and copying to the timeline clipboard.

#include "EditorStateFixture.h"

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Project/ProjectStore.h"

#include "SignalCount.h"

using namespace EditFixtures;

namespace {

const QUuid a = QUuid::createUuid();
const QUuid b = QUuid::createUuid();
const QUuid c = QUuid::createUuid();

}  // namespace

TEST_F(EditorStateTest, SelectWritesOnlyWhatChanges) {
  const auto ui = makeState();
  SignalCount ids(ui.get(), &EditorUIState::selectedIDsChanged);
  SignalCount primary(ui.get(), &EditorUIState::primaryClipIDChanged);

  ui->select({a, b}, a);
  ui->select({a, b}, a);
  EXPECT_EQ(ids.count(), 1);
  EXPECT_EQ(primary.count(), 1);
  ui->select({a, b}, b);  // same set, new primary
  EXPECT_EQ(ids.count(), 1);
  EXPECT_EQ(primary.count(), 2);

  ui->setSelectedClipID(c);
  EXPECT_EQ(ui->selectedIDs(), QSet<QUuid>{c});
  EXPECT_EQ(ui->primaryClipID(), c);
  ui->setSelectedClipID(std::nullopt);
  EXPECT_TRUE(ui->selectedIDs().isEmpty());
  EXPECT_FALSE(ui->primaryClipID().has_value());
  const int idWrites = ids.count();
  ui->deselectAll();
  EXPECT_EQ(ids.count(), idWrites);
}

TEST_F(EditorStateTest, OnlyANewNonEmptySelectionBringsTheInspectorBack) {
  struct Case {
    const char* name;
    QSet<QUuid> before;
    QSet<QUuid> selected;
    bool dismissedAfter;
  };
  const Case cases[] = {
      {"new set", {a}, {a, b}, false},
      {"same set", {a, b}, {a, b}, true},
      {"empty set", {a}, {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto ui = makeState();
    ui->select(k.before, std::nullopt);
    ui->setIsInspectorDismissed(true);
    ui->select(k.selected, std::nullopt);
    EXPECT_EQ(ui->isInspectorDismissed(), k.dismissedAfter);
  }
}

TEST_F(EditorStateTest, ToggleAddsOrRemovesAndKeepsAPrimaryInTheSelection) {
  const auto ui = makeState();
  ui->select({a}, a);
  ui->toggle({b}, b);
  EXPECT_EQ(ui->selectedIDs(), (QSet<QUuid>{a, b}));
  EXPECT_EQ(ui->primaryClipID(), b);

  ui->toggle({b}, b);  // the primary goes; the one left becomes primary
  EXPECT_EQ(ui->selectedIDs(), QSet<QUuid>{a});
  EXPECT_EQ(ui->primaryClipID(), a);

  ui->toggle({a}, a);
  EXPECT_TRUE(ui->selectedIDs().isEmpty());
  EXPECT_FALSE(ui->primaryClipID().has_value());

  // A linked pair toggled off together by clicking one of them.
  ui->select({a, b, c}, c);
  ui->toggle({b, c}, c);
  EXPECT_EQ(ui->selectedIDs(), QSet<QUuid>{a});
  EXPECT_EQ(ui->primaryClipID(), a);
}

TEST_F(EditorStateTest, MotionFocusIsDroppedWhenItsClipLeavesTheSelection) {
  const auto ui = makeState();
  const MotionFocusTarget focus{a, {1, 0}, QStringLiteral("headline")};
  ui->select({a, b}, a);
  ui->setMotionFocus(focus);

  ui->select({a}, a);
  EXPECT_EQ(ui->motionFocus(), focus);
  ui->toggle({c}, c);
  EXPECT_EQ(ui->motionFocus(), focus);
  ui->select({b}, b);
  EXPECT_FALSE(ui->motionFocus().has_value());

  ui->select({a}, a);
  ui->setMotionFocus(focus);
  ui->deselectAll();
  EXPECT_FALSE(ui->motionFocus().has_value());
}

TEST_F(EditorStateTest, CopyingOneLinkedPictureBringsItsSoundInDocumentOrder) {
  VideoClip picture = video(0, 4);
  VideoClip other = video(4, 2);
  AudioClip voice = sound(0, 4);
  AudioClip music = sound(0, 9, 1);
  linkPair(picture, voice);
  MotionClip title = motion(1, 2);
  ProjectState s;
  s.clips = {other, picture};
  s.audio = {music, voice};
  s.motions = {title};
  ProjectStore store;
  store.load(s);
  const auto ui = makeState();
  SignalCount changed(ui.get(), &EditorUIState::clipboardChanged);

  EXPECT_TRUE(ui->copyToClipboard({title.id, picture.id}, store));
  EXPECT_EQ(ui->clipboard().videos, QList<VideoClip>{picture});
  EXPECT_EQ(ui->clipboard().audio, QList<AudioClip>{voice});
  EXPECT_EQ(ui->clipboard().motions, QList<MotionClip>{title});

  // From the sound side, with the document order kept across kinds.
  EXPECT_TRUE(ui->copyToClipboard({voice.id, other.id}, store));
  EXPECT_EQ(ui->clipboard().videos, (QList<VideoClip>{other, picture}));
  EXPECT_EQ(ui->clipboard().audio, QList<AudioClip>{voice});
  EXPECT_TRUE(ui->clipboard().motions.isEmpty());
  EXPECT_EQ(changed.count(), 2);

  const TimelineClipboard kept = ui->clipboard();
  EXPECT_FALSE(ui->copyToClipboard({QUuid::createUuid()}, store));
  EXPECT_FALSE(ui->copyToClipboard({}, store));
  EXPECT_EQ(ui->clipboard(), kept);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(EditorStateTest, TheSelectionFollowsTheDocumentThroughChangesAndLoads) {
  VideoClip picture = video(0, 4);
  AudioClip voice = sound(0, 4);
  voice.sourceURL = picture.sourceURL;
  voice.sourceStart = picture.sourceStart;
  linkPair(picture, voice);
  VideoClip other = video(4, 2);
  MotionClip title = motion(1, 2);
  ProjectState s;
  s.clips = {picture, other};
  s.audio = {voice};
  s.motions = {title};
  ProjectStore store;
  store.load(s);
  const auto ui = makeState();
  ui->followDocument(store);

  // A retime folds the selected pair's sound into the picture: the sound's
  // id leaves the selection, the picture stays primary.
  ui->select({picture.id, voice.id}, picture.id);
  ASSERT_TRUE(EditorOps::setSpeed(picture.id, 2, store));
  ASSERT_TRUE(store.state().audio.isEmpty());
  EXPECT_EQ(ui->selectedIDs(), QSet<QUuid>{picture.id});
  EXPECT_EQ(ui->primaryClipID(), picture.id);

  // A primary that goes hands over to a remaining item; undo brings the
  // items back but not into the selection.
  ui->select({picture.id, other.id, title.id}, title.id);
  ui->setMotionFocus(MotionFocusTarget{title.id, {0}, std::nullopt});
  ui->setIsInspectorDismissed(true);
  ASSERT_TRUE(EditorOps::deleteItems({title.id}, store));
  EXPECT_EQ(ui->selectedIDs(), (QSet<QUuid>{picture.id, other.id}));
  EXPECT_EQ(ui->primaryClipID(), picture.id);  // the first in document order
  EXPECT_FALSE(ui->motionFocus().has_value());
  EXPECT_TRUE(ui->isInspectorDismissed());
  store.undo();
  EXPECT_EQ(ui->selectedIDs(), (QSet<QUuid>{picture.id, other.id}));

  // Live steps of a gesture leave it alone; a recorded change does not.
  ProjectState live = store.state();
  live.clips.removeAt(live.clips.indexOfId(other.id));
  const ProjectState base = store.state();
  store.setState(live);
  EXPECT_EQ(ui->selectedIDs(), (QSet<QUuid>{picture.id, other.id}));
  store.commitLive(base);
  EXPECT_EQ(ui->selectedIDs(), QSet<QUuid>{picture.id});

  // Another document: nothing of the last one stays selected.
  ProjectState next;
  next.clips = {video(0, 3)};
  store.load(next);
  EXPECT_TRUE(ui->selectedIDs().isEmpty());
  EXPECT_FALSE(ui->primaryClipID().has_value());
}
