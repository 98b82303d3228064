// A folder of 30 clips made by ffmpeg is attached by a scripted agent run
// through the executor's real "attach_source"; the shared indexer looks
// through all of them in the background (real decoding, the stand-in
// encoders that map a picture's colour onto the first axes), every clip ends
// up covered at both levels, and the library panel's search for "red" finds
// the one red clip.
//
// The shared indexer is made with the stand-in services, so the test runs in
// a child of this binary, where nothing else has made it yet; the child's
// home folder is a temporary one, where the card is made (the tool attaches
// folders of the home folder).

#include "Agent/Run/RunFixture.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Footage/SourceLook.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Library/LibraryPanelState.h"
#include "support/IndexerChildRun.h"
#include "support/ModelRequests.h"
#include "support/VisualFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

constexpr int kClips = 30;
constexpr int kRedClip = 17;

class SourceRun : public RunFixture {
 protected:
  static bool isChild() { return IndexerChildRun::isChild("QOR_SOURCE_RUN_CHILD"); }
  void runInChild(const char* name) {
    IndexerChildRun::runInChild("SourceRun", name, "QOR_SOURCE_RUN_CHILD");
  }
  static void prepareIndexer() { IndexerChildRun::prepareIndexer(); }

  // kClips two-second clips, blue and green but one red, in `folder`.
  static QUrl makeClips(const QString& folder) {
    QUrl red;
    for (int i = 0; i < kClips; ++i) {
      const QString colour =
          i == kRedClip ? QStringLiteral("red") : QString::fromLatin1(i % 2 ? "blue" : "green");
      const QString path =
          QDir(folder).filePath(QStringLiteral("C%1.mp4").arg(i, 4, 10, QChar('0')));
      EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                          "color=c=" + colour + ":size=64x36:rate=10:duration=2",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
      if (i == kRedClip) red = QUrl::fromLocalFile(path);
    }
    return red;
  }

  // The panel over the run's project, searching the stores for real.
  LibraryPanelState::Services panelServices() {
    LibraryPanelState::Services s;
    s.modelsInstalled = [] { return true; };
    s.ensureIndexed = [](QList<MediaSource> sources) { SourceIndexer::shared().ensure(sources); };
    return s;
  }

  // Waits until every clip of the source is complete at both levels and
  // the drain has ended, then searches the panel for "red".
  void expectCoveredAndFound(LibraryPanelState& panel, const MediaSource& source, const QUrl& red) {
    SourceIndexer& indexer = SourceIndexer::shared();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
          return !indexer.isRunning() && !indexer.isWorking() &&
                 indexer.progress().value(source.path) ==
                     (SourceIndexer::Progress{.done = kClips, .dense = kClips, .total = kClips});
        },
        300000))
        << indexer.progress().value(source.path).done << " "
        << indexer.progress().value(source.path).skipped;
    EXPECT_EQ(indexer.coverage({source}), (SourceIndexer::Coverage{kClips, kClips}));

    ASSERT_EQ(panel.currentSource(), source);
    panel.setQuery(QStringLiteral("red"));
    panel.submit();
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return !panel.searching() && !panel.hits().isEmpty(); }));
    for (const LibraryHit& hit : panel.hits()) EXPECT_EQ(hit.url, red);
    EXPECT_GT(panel.hits().front().score, 0.9f);
  }
};

TEST_F(SourceRun, ThirtyAttachedClipsAreCoveredAndTheRedOneIsFound) {
  if (!isChild()) {
    runInChild("ThirtyAttachedClipsAreCoveredAndTheRedOneIsFound");
    return;
  }
  prepareIndexer();
  QTemporaryDir card(QDir::homePath() + QStringLiteral("/CARD-XXXXXX"));
  ASSERT_TRUE(card.isValid());
  const QUrl red = makeClips(card.path());

  // The model attaches the card, then says so.
  QHash<QString, QJsonObject> results;
  backend.setHandler(ModelScript::kRoute, [&](const StandInBackend::Request& r) {
    const QJsonObject body = r.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    const QList<QJsonObject> blocks =
        results.contains("attach") ? QList<QJsonObject>{ModelScript::text("Attached the card.")}
                                   : QList<QJsonObject>{ModelScript::toolUse(
                                         "attach", "attach_source", {{"path", card.path()}})};
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  run("Attach the card in my home folder so you can search it.");
  EXPECT_EQ(reportedOutcome(), "finished");
  const QJsonObject attached = results.value("attach");
  EXPECT_EQ(attached.value("ok"), QJsonValue(true))
      << QJsonDocument(attached).toJson().toStdString();
  EXPECT_EQ(attached.value("videos").toInt(), kClips);
  ASSERT_EQ(store.state().sources.size(), 1);
  const MediaSource source = store.state().sources.first();
  EXPECT_EQ(source.path, card.path());

  EditorUIState ui;
  LibraryPanelState panel(store, ui, panelServices(), false);
  panel.setScope(LibraryPanelState::Scope::of(source.id));
  expectCoveredAndFound(panel, source, red);
}

}  // namespace
