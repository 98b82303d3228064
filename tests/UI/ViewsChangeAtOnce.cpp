// In the views' tests every animation ends at once, as with the user's
// "reduce motion" setting, so a test that looks at an end state sees it
// straight away; a test that looks at an animation on its way makes an
// AnimationClock, which turns the switch off while it lives.

#include "Design/Motion.h"

#include <gtest/gtest.h>

namespace {

struct ViewsChangeAtOnce : ::testing::Environment {
  void SetUp() override { Motion::setInstant(true); }
};

[[maybe_unused]] const ::testing::Environment* const kViewsChangeAtOnce =
    ::testing::AddGlobalTestEnvironment(new ViewsChangeAtOnce);

}  // namespace
