// The library footer follows the picture-search model install that the
// picture index starts for a queued file: its progress while it runs, its
// error once it failed, the summary again once it is done.

#include "Engine/Footage/VisualIndex.h"
#include "LibraryPanelFixture.h"
#include "support/VisualInstallFixture.h"
#include "UI/Library/LibraryFooter.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace VisualInstallFixture;

struct LibraryVisualStatus : LibraryPanelFixture::Fixture {
  QTemporaryDir sidecars;
  std::unique_ptr<VisualIndex> index;

  void SetUp() override {
    VisualIndex::Services services = VisualIndex::defaultServices();
    services.directory = sidecars.path();
    services.progressInterval = std::chrono::milliseconds(20);
    index = std::make_unique<VisualIndex>(services);
    script.realVisualStatus = true;
    script.visualIndex = index.get();
    Fixture::SetUp();
  }
  void TearDown() override {
    Fixture::TearDown();
    index.reset();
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

  // Any file that exists queues the install; one without a picture then
  // gets an empty index.
  const QUrl queued = QUrl::fromLocalFile(
      QStringLiteral(QT_TESTCASE_SOURCEDIR "/support/visual-install/tokenizer.zip"));
  index->enqueue({queued});
  const QList<VisualModels::Artifact> pinned = VisualModels::artifacts();
  const double share =
      double(pinned[0].bytes) / double(pinned[0].bytes + pinned[1].bytes + pinned[2].bytes);
  const QString installing =
      QStringLiteral("Getting visual search ready · %1%").arg(int(std::trunc(share * 100)));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return panel->footer()->text() == installing; }))
      << panel->footer()->text().toStdString();

  quiet.reset();  // the connection drops mid-archive
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return index->status().kind == VisualIndex::Status::Kind::failed; }));
  const QString failure = index->status().message;
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not download ImageEncoder.pt.zip: ")))
      << failure.toStdString();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return panel->footer()->text() == failure; }))
      << panel->footer()->text().toStdString();

  UserDefaults::standard().setString(kURLKey, scope.backend.url().toString() + kRoute);
  scope.serveFixtures();
  index->enqueue({queued});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return VisualModels::isInstalled(); }));
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return panel->footer()->text() == QStringLiteral("Nothing imported yet");
  })) << panel->footer()->text().toStdString();
}

}  // namespace
