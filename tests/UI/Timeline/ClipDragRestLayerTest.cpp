// While blocks are dragged the body reuses one picture of everything at
// rest; whatever else changes mid-drag must still reach the screen.

#include "ClipViewsFixture.h"

#include <QImage>

namespace {

using namespace ClipViewsTest;

TEST_F(ClipViews, RestPictureFollowsChangesMadeMidDrag) {
  const QPoint at = press(u.id);
  moveTo(at, {30, 0});
  ASSERT_FALSE(s.ui.dragGhost().draggingIDs().isEmpty());
  const QRect tRect = rect(t.id).toAlignedRect();  // the drag offers a lane above: read it now
  const QImage before = body->grab().toImage();
  moveTo(at, {40, 0});
  const QImage moved = body->grab().toImage();
  EXPECT_EQ(before.copy(tRect), moved.copy(tRect));  // the rest is the same picture
  EXPECT_NE(before, moved);                          // the ghost moved

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the document (another clip removed)",
       [&] {
         s.store.mutate([&](ProjectState& d) { d.clips.removeAt(d.clips.indexOfId(t.id)); });
       }},
      {"the selection",
       [&] {
         s.ui.select({lv.id, u.id}, u.id);
       }},
      {"the zoom", [&] { s.ui.setPixelsPerSecond(60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage prior = body->grab().toImage();
    c.change();
    settle();
    const QImage after = body->grab().toImage();
    EXPECT_FALSE(s.ui.dragGhost().draggingIDs().isEmpty());  // still the rest picture's turn
    EXPECT_NE(prior, after);
  }
  release(at, {40, 0});
}

}  // namespace
