#include "PersistenceFixture.h"

using namespace ProjectFixtures;

// Callers in other modules read their own call's outcome from its result:
// the same sentence the published state shows, a success with media
// offline still a success, and a save's failure returned, never thrown.
TEST_F(PersistenceFixture, ResultsCarryTheOutcomeOfTheirOwnCall) {
  make();
  QFile broken(root.path() + "/Broken.qor");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not json");
  broken.close();
  const Result<void> failedOpen = controller->open(broken.fileName());
  ASSERT_FALSE(failedOpen);
  EXPECT_EQ(failedOpen.error().kind, QorError::Kind::projectFailed);
  EXPECT_EQ(failedOpen.error().errorDescription(), controller->lastError());

  ProjectState offline = withOneClip("Offline");
  MediaAsset gone;
  gone.name = QStringLiteral("gone");
  gone.url = QUrl::fromLocalFile(root.path() + "/unplugged/gone.mov");
  offline.library = {gone};
  EXPECT_TRUE(controller->open(write("Offline.qor", offline)));
  EXPECT_EQ(controller->lastError(), QStringLiteral("Media offline, kept in place: gone"));

  const QString target = root.path() + "/Holiday.qor";
  EXPECT_TRUE(controller->trySaveTo(target));
  EXPECT_EQ(controller->currentURL(), target);
  EXPECT_TRUE(controller->save());
  FileWrites::setFaultHook([](const QString&) {
    return DiskGuard::SystemError{ENOSPC, "No space left on device"};
  });
  const Result<void> failedSaveTo = controller->trySaveTo(root.path() + "/Other.qor");
  ASSERT_FALSE(failedSaveTo);
  EXPECT_FALSE(failedSaveTo.error().errorDescription().isEmpty());
  EXPECT_FALSE(controller->lastError());  // saveTo's failure is the caller's alone
  const Result<void> failedSave = controller->save();
  ASSERT_FALSE(failedSave);
  EXPECT_EQ(failedSave.error().errorDescription(), controller->lastError());
  EXPECT_EQ(failedSave.error().errorDescription(), controller->saveFailure());
}
