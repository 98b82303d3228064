// The link services of a build without hosted routes or platform sign-in:
// platforms named from the one host table, a sign-in that declines at once,
// and an understanding pass and a search that fail with their own texts
// without reaching anything.

#include "Engine/Links/ReferenceSearch.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Links/VideoPlatform.h"
#include "Platform/NotificationHub.h"
#include "support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

template <class T>
T awaited(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// The text a task fails with, "" when it does not fail.
template <class T>
QCoro::Task<QString> failureOf(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
  co_return QString();
}

TEST(ReferenceServices, PlatformsAreNamedFromTheHostTable) {
  struct Case {
    const char* link;
    const char* name;  // "" for none
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "YouTube"},
      {"https://youtu.be/dQw4w9WgXcQ", "YouTube"},
      {"https://www.tiktok.com/@someone/video/123", "TikTok"},
      {"https://www.instagram.com/reel/Cabc/", "Instagram"},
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

TEST(ReferenceServices, TheLeastServicesAnswerWithoutReachingAnything) {
  EXPECT_EQ(awaited(failureOf(ReferenceUnderstanding::understand(
                ReferenceUnderstanding::Source::youtube(QUrl("https://youtu.be/abc")), {},
                std::nullopt))),
            ReferenceUnderstanding::kNotConfigured);
  EXPECT_FALSE(ReferenceUnderstanding::isAvailable());

  int published = 0;
  const auto token = NotificationHub::shared().addObserver(ReferenceSearch::kPublished,
                                                           [&](const QVariant&) { ++published; });
  EXPECT_EQ(awaited(failureOf(ReferenceSearch::shared().search(QStringLiteral("vlog"), 8,
                                                               QStringLiteral("any")))),
            QStringLiteral("Reference search isn't available in this build."));
  NotificationHub::shared().removeObserver(token);
  EXPECT_EQ(published, 0);
}

}  // namespace
