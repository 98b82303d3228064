// Every body a family registers reaches the dispatch table under its name.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/ToolBodies.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolBodies, EveryRegisteredNameHasItsBodyInTheTable) {
  const ToolBodies::Table bodies = ToolBodies::all();
  EXPECT_EQ(bodies.size(), 115);
  for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const ToolDispatch::Entry* entry = ToolDispatch::find(it.key());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->body, it.value());
  }
}

}  // namespace
