// Clicks and drag starts on real clip blocks: which items a click selects
// (Alt for the item alone, Shift or Ctrl to toggle) and which a drag moves.

#include "ClipViewsFixture.h"

namespace {

using namespace ClipViewsTest;

using Ids = QSet<QUuid>;

TEST_F(ClipViews, ClickSelectsLinkGroupsByModifiers) {
  struct Case {
    const char* name;
    Ids before;
    QUuid clicked;
    Qt::KeyboardModifiers mods;
    Ids after;
    std::optional<QUuid> primary;
    bool isolated;
  };
  const Case cases[] = {
      {"plain on linked picture", {}, lv.id, Qt::NoModifier, {lv.id, la.id}, lv.id, false},
      {"plain on linked sound", {}, la.id, Qt::NoModifier, {lv.id, la.id}, la.id, false},
      {"plain on unlinked", {lv.id, la.id}, u.id, Qt::NoModifier, {u.id}, u.id, false},
      {"alt on linked", {}, lv.id, Qt::AltModifier, {lv.id}, lv.id, true},
      {"shift adds the group",
       {u.id},
       lv.id,
       Qt::ShiftModifier,
       {u.id, lv.id, la.id},
       lv.id,
       false},
      {"shift on a clip whose partner is selected",
       {lv.id},
       la.id,
       Qt::ShiftModifier,
       {lv.id, la.id},
       la.id,
       false},
      {"ctrl removes the group",
       {u.id, lv.id, la.id},
       lv.id,
       Qt::ControlModifier,
       {u.id},
       u.id,
       false},
      {"shift removes the last group",
       {lv.id, la.id},
       la.id,
       Qt::ShiftModifier,
       {},
       std::nullopt,
       false},
      {"alt-shift removes the clip alone",
       {lv.id, la.id},
       lv.id,
       Qt::AltModifier | Qt::ShiftModifier,
       {la.id},
       la.id,
       true},
      {"plain narrows three to a group",
       {u.id, lv.id, la.id},
       lv.id,
       Qt::NoModifier,
       {lv.id, la.id},
       lv.id,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.select(c.before, c.before.isEmpty() ? std::nullopt : std::optional(*c.before.begin()));
    s.ui.linkIsolated = !c.isolated;
    const qsizetype steps = s.store.undoStack().size();
    click(c.clicked, c.mods);
    EXPECT_EQ(s.ui.selectedIDs(), c.after);
    EXPECT_EQ(s.ui.primaryClipID(), c.primary);
    EXPECT_EQ(s.ui.linkIsolated, c.isolated);
    EXPECT_EQ(s.store.undoStack().size(), steps);  // a click edits nothing
  }
}

TEST_F(ClipViews, RazorAndLockedClicks) {
  s.ui.setTool(EditorUIState::Tool::razor);
  click(u.id);
  EXPECT_TRUE(s.ui.selectedIDs().isEmpty());

  s.ui.setTool(EditorUIState::Tool::select);
  s.store.mutate([](ProjectState& d) { d.lockedVideoTracks.insert(0); });
  settle();
  click(u.id);  // a locked clip still selects
  EXPECT_EQ(s.ui.selectedIDs(), Ids{u.id});
  const qsizetype steps = s.store.undoStack().size();
  dragBy(u.id, {200, 0});  // ...but does not move
  EXPECT_EQ(s.store.undoStack().size(), steps);
  EXPECT_DOUBLE_EQ(clip(u.id)->timelineStart, 3);
  EXPECT_TRUE(s.ui.dragGhost().draggingIDs().isEmpty());
}

TEST_F(ClipViews, DragSetFollowsSelectionAndIsolation) {
  struct Case {
    const char* name;
    QUuid clicked;  // before the drag; null for none
    Qt::KeyboardModifiers clickMods;
    Ids before;  // selection set directly when nothing is clicked
    QUuid dragged;
    Ids moved;
    Ids selectedAfterStart;
  };
  const Case cases[] = {
      {"unselected clip: its group, which becomes the selection",
       {},
       Qt::NoModifier,
       {u.id},
       lv.id,
       {lv.id, la.id},
       {lv.id, la.id}},
      {"selected clip: selection and partners, partners stay unselected",
       {},
       Qt::NoModifier,
       {u.id, lv.id},
       u.id,
       {u.id, lv.id, la.id},
       {u.id, lv.id}},
      {"after an alt-click: the clip alone", lv.id, Qt::AltModifier, {}, lv.id, {lv.id}, {lv.id}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.ui.linkIsolated = false;
    if (!c.clicked.isNull())
      click(c.clicked, c.clickMods);
    else
      s.ui.select(c.before, *c.before.begin());
    const QPoint at = press(c.dragged);
    moveTo(at, {0, 4});
    EXPECT_EQ(s.ui.dragGhost().draggingIDs(), c.moved);
    EXPECT_EQ(s.ui.selectedIDs(), c.selectedAfterStart);
    release(at, {0, 4});
    EXPECT_TRUE(s.ui.dragGhost().draggingIDs().isEmpty());
  }
}

TEST_F(ClipViews, DragAfterAltClickLeavesThePartnerInPlace) {
  click(lv.id, Qt::AltModifier);
  dragBy(lv.id, {600, 0});  // 6 s later, onto free space
  EXPECT_DOUBLE_EQ(clip(lv.id)->timelineStart, 6);
  EXPECT_DOUBLE_EQ(sound(la.id)->timelineStart, 0);
}

}  // namespace
