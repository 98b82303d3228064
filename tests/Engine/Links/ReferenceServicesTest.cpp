// The video platforms, named from the one host table, and which of them
// have an in-app sign-in.

#include "Engine/Links/VideoPlatform.h"
#include "support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

TEST(ReferenceServices, PlatformsAreNamedFromTheHostTable) {
  struct Case {
    const char* link;
    const char* name;  // "" for none
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "YouTube"},
      {"https://youtu.be/dQw4w9WgXcQ", "YouTube"},
      {"https://www.tiktok.com/@someone/video/7312345678901234567", "TikTok"},
      {"https://www.instagram.com/reel/Cx1yZ9aBcDe/", "Instagram"},
      {"https://twitter.com/someone/status/42", "X"},
      {"https://vimeo.com/76979871", "Vimeo"},
      {"https://example.com/clip.mp4", ""},
      {"https://www.youtube.com/@channel", ""},  // a host of the table, but not a post
      {"not a link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::optional<VideoPlatform> p = VideoPlatform::detect(QUrl(QString::fromUtf8(c.link)));
    if (!*c.name) {
      EXPECT_FALSE(p);
      continue;
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(p->displayName, QString::fromUtf8(c.name));
    // Vimeo asks for a video's password, not for an account.
    EXPECT_EQ(p->signIn.has_value(), p->id != "vimeo");
  }
}

}  // namespace
