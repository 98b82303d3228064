// The library panel over a real picture index (its models, decoder and
// encoder stood in): the footer shows the install while it runs and counts
// the files still without a sidecar, and a file finished while a search is
// shown searches again.

#include "Engine/Footage/VisualIndex.h"
#include "LibraryPanelFixture.h"
#include "support/VisualFakes.h"
#include "UI/Library/LibraryFooter.h"
#include "UI/Library/LibrarySearchField.h"

#include <QLineEdit>
#include <QSemaphore>
#include <QTemporaryDir>

using LibraryPanelFixture::clip;

namespace {

struct SolidFrames : VisualIndex::Frames {
  QImage frame(double, double, QSize) override { return VisualFakes::solid(Qt::red); }
};

struct LibraryPanelVisual : LibraryPanelFixture::Fixture {
  QTemporaryDir media, sidecars;
  QSemaphore installing, installed, opening;
  std::atomic<bool> ready{false};
  std::atomic<int> searches{0};
  std::unique_ptr<VisualIndex> index;

  void SetUp() override {
    Fixture::SetUp();
    VisualIndex::Services s;
    s.isInstalled = [this] { return ready.load(); };
    s.install = [this] {
      installing.release();
      installed.acquire();
      ready = true;
    };
    s.downloadProgress = [] { return std::optional<double>(0.4); };
    s.warm = [] {};
    s.embed = &VisualFakes::embedImages;
    s.probe = [](const QString&) { return VisualIndex::Probe{2.0, true}; };
    s.open = [this](const QString&, CancelFlag) -> std::unique_ptr<VisualIndex::Frames> {
      opening.acquire();
      return std::make_unique<SolidFrames>();
    };
    s.directory = sidecars.path();
    s.progressInterval = std::chrono::milliseconds(20);
    index = std::make_unique<VisualIndex>(s);

    host.reset();
    slot->setContent(nullptr);
    host = std::make_unique<LibraryHost>(
        *slot, store, *ui,
        [this] {
          LibraryPanelState::Services st = LibraryPanelFixture::stateServices(script);
          const auto answer = st.visualSearch;
          st.visualSearch = [this, answer](QString q, QList<QUrl> u, int l, int p) {
            ++searches;
            return answer(q, u, l, p);
          };
          st.visualIndex = index.get();
          return st;
        },
        [this] {
          LibraryPanel::Services p = LibraryPanelFixture::panelServices(script);
          const LibraryPanel::Services real = LibraryPanel::defaultServices(nullptr, index.get());
          p.visualIndex = real.visualIndex;
          p.visualStatus = real.visualStatus;
          p.notIndexed = real.notIndexed;
          return p;
        });
  }
  void TearDown() override {
    installed.release();
    opening.release(4);
    host.reset();
    slot->setContent(nullptr);
    index.reset();
    Fixture::TearDown();
  }

  QUrl file(const QString& name) {
    const QString path = media.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("movie");
    return QUrl::fromLocalFile(path);
  }
};

TEST_F(LibraryPanelVisual, TheFooterFollowsTheIndexAndAFinishedFileSearchesAgain) {
  const QUrl done = file("done.mov"), waiting = file("waiting.mov");
  VisualFileIndex one;
  one.times = {0.2f};
  one.interval = 0.5f;
  one.duration = 1;
  one.vectors = VisualFakes::unit(1, 0, 0);
  ASSERT_FALSE(VisualIndexFile::write(one, index->sidecarPath(done)));
  addClips({clip(done.toLocalFile()), clip(waiting.toLocalFile())});
  LibraryPanel* panel = open();
  ASSERT_TRUE(panel);
  LibraryFooter* footer = panel->footer();
  EXPECT_EQ(footer->text(), QStringLiteral("looking through 1 file…"));

  index->enqueue({done, waiting});
  ASSERT_TRUE(installing.tryAcquire(1, TestSupport::hangGuardMs()));
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return footer->text() == QStringLiteral("Getting visual search ready · 40%"); }));

  QTest::keyClicks(panel->searchField()->edit(), QStringLiteral("red car"));
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return searches.load() >= 1 && panel->state().query() == QStringLiteral("red car") &&
           !panel->state().searching();
  }));
  const int typed = searches.load();  // a search per keystroke from the third

  installed.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return index->status() == VisualIndex::Status::indexing(1) &&
           footer->text() == QStringLiteral("looking through 1 file…");
  }));
  EXPECT_EQ(searches.load(), typed);

  opening.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    return index->epoch() == 1 && searches.load() == typed + 1 && !panel->state().searching() &&
           footer->text() == QStringLiteral("2 items in this project");
  }));
}

}  // namespace
