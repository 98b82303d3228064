// The pan follows the viewport's scroll only along the axes it is given.

#include "UI/Timeline/ViewportPan.h"

#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewportPan, ShiftsContentAlongChosenAxes) {
  struct Case {
    const char* name;
    bool panX, panY;
    QPoint at;
  };
  const Case cases[] = {{"both", true, true, {-120, -30}},
                        {"x only", true, false, {-120, 0}},
                        {"y only", false, true, {0, -30}},
                        {"neither", false, false, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineViewport viewport;
    auto* content = new QWidget;
    content->resize(2000, 500);
    ViewportPan pan(viewport, c.panX, c.panY, content);
    pan.resize(400, 100);
    viewport.setHScroll(120);
    viewport.setVScroll(30);
    EXPECT_EQ(content->pos(), c.at);
    EXPECT_EQ(content->parentWidget(), &pan);
  }
}

}  // namespace
