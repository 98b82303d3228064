// The library footer follows the picture-search model install: its progress
// while it runs, its error once it failed, the summary again once it is done.

#include "LibraryPanelFixture.h"
#include "support/VisualInstallFixture.h"
#include "UI/Library/LibraryFooter.h"

#include <cmath>

namespace {

using namespace VisualInstallFixture;

struct LibraryVisualStatus : LibraryPanelFixture::Fixture {
  void SetUp() override {
    script.realVisualStatus = true;
    Fixture::SetUp();
  }
};

TEST_F(LibraryVisualStatus, ShowsTheInstallsProgressThenItsErrorThenTheSummary) {
  Scope scope;
  LibraryPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->footer()->text(), QStringLiteral("Nothing imported yet"));

  // A host that sends the tokenizer, then starts the image encoder's archive
  // and goes quiet.
  auto quiet = std::make_unique<StandInBackend>();
  quiet->setHandler(
      scope.route(QStringLiteral("tokenizer.zip")), [](const StandInBackend::Request&) {
        return StandInBackend::Reply::text(200, fixture(QStringLiteral("tokenizer.zip")));
      });
  quiet->enqueue(scope.route(QStringLiteral("ImageEncoder.pt.zip")),
                 StandInBackend::Reply::events("PK").thenHold());
  UserDefaults::standard().setString(kURLKey, quiet->url().toString() + kRoute);

  QFuture<QString> running = installAsync();
  const QList<VisualModels::Artifact> pinned = VisualModels::artifacts();
  const double share =
      double(pinned[0].bytes) / double(pinned[0].bytes + pinned[1].bytes + pinned[2].bytes);
  const QString installing =
      QStringLiteral("Getting visual search ready · %1%").arg(int(std::trunc(share * 100)));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return panel->footer()->text() == installing; }))
      << panel->footer()->text().toStdString();

  quiet.reset();  // the connection drops mid-archive
  ASSERT_TRUE(TestSupport::waitUntil([&] { return running.isFinished(); }));
  const QString failure = running.result();
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not download ImageEncoder.pt.zip: ")))
      << failure.toStdString();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return panel->footer()->text() == failure; }))
      << panel->footer()->text().toStdString();

  UserDefaults::standard().setString(kURLKey, scope.backend.url().toString() + kRoute);
  scope.serveFixtures();
  running = installAsync();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return running.isFinished(); }));
  EXPECT_EQ(running.result(), QString());
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return panel->footer()->text() == QStringLiteral("Nothing imported yet");
  })) << panel->footer()->text().toStdString();
}

}  // namespace
