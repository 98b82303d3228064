// Errors of awaited services as tool results.

#include "Agent/Executor/ToolFailure.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Project/DiskGuard.h"

#include "Agent/Executor/ExecutorTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ToolFailure, ClassifiesDiskFailuresAsFinalAndEverythingElseAsRetryable) {
  const DiskGuard::Failure full = DiskGuard::Failure::outOfSpace(1'000, 300'000'000);
  const QJsonObject diskFull =
      ToolFailure::result(std::make_exception_ptr(full), QStringLiteral("reframe_clip"));
  EXPECT_EQ(diskFull.value("error").toString(), full.message());
  EXPECT_EQ(diskFull.value("cause").toString(), QStringLiteral("disk_full"));
  EXPECT_EQ(diskFull.value("retryable"), QJsonValue(false));
  EXPECT_EQ(diskFull.value("freeBytes").toInteger(), 1'000);
  EXPECT_EQ(diskFull.value("neededBytes").toInteger(), 300'000'000);
  EXPECT_TRUE(diskFull.value("note").toString().startsWith(
      QStringLiteral("This will fail the same way again — do not retry it.")));

  const DiskGuard::Failure locked = DiskGuard::Failure::notWritable("/srv/out", "Read-only");
  const QJsonObject notWritable =
      ToolFailure::result(std::make_exception_ptr(locked), QStringLiteral("transcribe"));
  EXPECT_EQ(notWritable.value("cause").toString(), QStringLiteral("disk_not_writable"));
  EXPECT_EQ(notWritable.value("retryable"), QJsonValue(false));
  EXPECT_FALSE(notWritable.contains("freeBytes"));
  EXPECT_TRUE(notWritable.contains("note"));

  const QJsonObject generic = ToolFailure::result(
      std::make_exception_ptr(std::runtime_error("socket closed")), QStringLiteral("watch_clip"));
  EXPECT_EQ(generic,
            (QJsonObject{{"error", "socket closed"}, {"cause", "unknown"}, {"retryable", true}}));

  const QJsonObject odd = ToolFailure::result(std::make_exception_ptr(42), QStringLiteral("x"));
  EXPECT_EQ(odd.value("cause").toString(), QStringLiteral("unknown"));
  EXPECT_FALSE(odd.value("error").toString().isEmpty());
}

TEST(ToolFailure, ClassifiesTheSoundStudiosErrors) {
  const QJsonObject failed = ToolFailure::result(
      QorError::generationFailed("Generated file is unreadable"), QStringLiteral("music_generate"));
  EXPECT_EQ(failed, (QJsonObject{{"error", "Generated file is unreadable"},
                                 {"cause", "generation_failed"},
                                 {"retryable", true}}));
  const QJsonObject signedOut = ToolFailure::result(
      QorError::notSignedIn(AudioGen::notConfiguredText()), QStringLiteral("sfx_generate"));
  EXPECT_EQ(signedOut.value("error").toString(), AudioGen::notConfiguredText());
  EXPECT_EQ(signedOut.value("cause").toString(), QStringLiteral("not_configured"));
  EXPECT_EQ(signedOut.value("retryable"), QJsonValue(false));
  EXPECT_TRUE(signedOut.value("note").toString().startsWith(
      QStringLiteral("This will fail the same way again — do not retry it.")));
}

// A failure a client answers reads as the same failure thrown: the disk's
// room and the service's failure survive the trip through a Result.
TEST(ToolFailure, AnAnsweredFailureReadsAsTheThrownOne) {
  const DiskGuard::Failure full = DiskGuard::Failure::outOfSpace(1'000, 300'000'000);
  const DiskGuard::Failure locked = DiskGuard::Failure::notWritable("/srv/out", "Read-only");
  const std::exception_ptr thrown[] = {
      std::make_exception_ptr(full),
      std::make_exception_ptr(locked),
      std::make_exception_ptr(QorError::generationFailed("The studio is busy")),
      std::make_exception_ptr(std::runtime_error("socket closed")),
      std::make_exception_ptr(CancelledError{}),
  };
  for (const std::exception_ptr& error : thrown) {
    const QorError answered = FailureText::error(error, QStringLiteral("unknown"));
    EXPECT_EQ(ToolFailure::result(answered, QStringLiteral("x")),
              ToolFailure::result(error, QStringLiteral("x")))
        << answered.reason.toStdString();
  }
}

}  // namespace
