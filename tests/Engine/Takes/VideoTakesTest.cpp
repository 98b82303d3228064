// The video take store over a real project store, with a video client the
// test answers by hand and a clock it sets: the take requests, what an
// arriving take does to the clip, the verbs' edits (the timeline checker
// after every one), and re-prompt groups.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "support/GenerationStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace EditFixtures;
using VideoGen::GeneratedVideo;
using VideoGen::TransitionRequest;

// The video client, answered by the test.
struct HandClient {
  struct Call {
    TransitionRequest request;
    std::shared_ptr<QPromise<GeneratedVideo>> answer;
  };
  QList<Call> calls;

  static QCoro::Task<Result<GeneratedVideo>> ask(HandClient* client, TransitionRequest request) {
    auto answer = std::make_shared<QPromise<GeneratedVideo>>();
    answer->start();
    client->calls.append({request, answer});
    QFuture<GeneratedVideo> future = answer->future();
    try {
      co_await future;
      co_return future.result();  // rethrows a failure
    } catch (const QorError& e) {
      co_return e;
    }
  }
  void finish(int call, const QString& path) {
    calls[call].answer->addResult(GeneratedVideo{path, 5, false});
    calls[call].answer->finish();
  }
  void fail(int call, const QString& text) {
    calls[call].answer->setException(std::make_exception_ptr(QorError::hostedFailed(text)));
    calls[call].answer->finish();
  }
};

class VideoTakesTest : public ::testing::Test {
 protected:
  ProjectStore store;
  VideoTakes takes;
  HandClient client;
  QDateTime clock = QDateTime(QDate(2026, 12, 19), QTime(12, 0), Qt::UTC);
  QTemporaryDir files;
  QUuid before, bridgeID, after;

  void SetUp() override {
    // A 10 s shot, a 2.5 s provisional bridge at 10 s, a shot at 12.5 s.
    ProjectState doc;
    VideoClip a = video(0, 10);
    VideoClip b = video(10, 2.5, 0, 1, 0);
    b.sourceURL = QUrl::fromLocalFile(files.filePath("take0.mp4"));
    b.isProvisional = true;
    b.genSpec = GenVideoSpec{QStringLiteral("a slow dissolve"), 5, QStringLiteral("cinematic")};
    VideoClip c = video(12.5, 7.5);
    before = a.id;
    bridgeID = b.id;
    after = c.id;
    doc.clips = {a, b, c};
    store.load(doc);
    checker = std::make_unique<CheckEveryStep>(store);
    takes.setStore(&store);
    takes.now = [this] { return clock; };
    takes.setGenerator([this](TransitionRequest r) { return HandClient::ask(&client, r); });
  }

  // A group as the transition tool opens it on the bridge: one take.
  VideoTakes::Group bridgeGroup(const QString& id = QStringLiteral("g1")) {
    VideoTakes::Group g;
    g.id = id;
    g.createdAt = clock;
    g.prompt = QStringLiteral("a slow dissolve");
    g.cutSeconds = 10;
    g.durationSec = 5;
    g.startJPEG = "start";
    g.endJPEG = "end";
    g.takes = {{0, bridgeClip().sourceURL, g.prompt, 2.5}};
    g.clipID = bridgeID;
    g.model = QStringLiteral("cinematic");
    return g;
  }
  const VideoClip& bridgeClip() const { return *findClip(store.state(), bridgeID); }

  // An MP4 of `seconds` under `name`; skips the test without ffmpeg.
  QString movie(const QString& name, double seconds) {
    const QByteArray bytes = GenerationStandIn::mp4(seconds);
    const QString path = files.filePath(name);
    QFile f(path);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return path;
  }
  bool settled(const QString& id) {
    return TestSupport::waitUntil([&] { return !takes.groups.value(id).isGenerating; });
  }

  std::unique_ptr<CheckEveryStep> checker;
};

}  // namespace

TEST_F(VideoTakesTest, TakeRequestsAndSteering) {
  store.mutate([](ProjectState& s) { s.ratio = CanvasRatio::vertical; });
  VideoTakes::Group g = bridgeGroup();
  g.takes.append({1, QUrl::fromLocalFile(files.filePath("take1.mp4")), g.prompt, 2.5});
  takes.put(g);

  EXPECT_EQ(takes.refine("g1", VideoTakes::refinements().at(1).phrase), std::nullopt);
  ASSERT_EQ(client.calls.size(), 1);
  const TransitionRequest& asked = client.calls[0].request;
  EXPECT_EQ(asked.variant, 2);
  EXPECT_EQ(asked.model, "cinematic");  // the group's own model
  EXPECT_EQ(asked.aspect, "9:16");      // the project's canvas
  EXPECT_EQ(asked.prompt, "a slow dissolve, subtler and more gentle");
  EXPECT_EQ(asked.startJPEG, "start");
  EXPECT_EQ(asked.endJPEG, "end");
  EXPECT_EQ(asked.durationSec, 5);
  EXPECT_TRUE(takes.groups["g1"].isGenerating);

  // Asked while generating: nothing changes, not even the prompt.
  EXPECT_EQ(takes.reimagine("g1", "at night"), VideoTakes::kGenerating);
  EXPECT_EQ(takes.generateAnother("g1"), VideoTakes::kGenerating);
  EXPECT_EQ(takes.groups["g1"].prompt, "a slow dissolve, subtler and more gentle");
  EXPECT_EQ(client.calls.size(), 1);

  client.fail(0, "Content policy");
  ASSERT_TRUE(settled("g1"));
  EXPECT_EQ(takes.groups["g1"].error, std::optional<QString>("Content policy"));
  EXPECT_EQ(takes.groups["g1"].takes.size(), 2);

  // A second refinement appends again; a new request clears the error.
  EXPECT_EQ(takes.refine("g1", VideoTakes::refinements().at(1).phrase), std::nullopt);
  EXPECT_EQ(client.calls[1].request.prompt,
            "a slow dissolve, subtler and more gentle, subtler and more gentle");
  EXPECT_EQ(client.calls[1].request.variant, 2);
  EXPECT_EQ(takes.groups["g1"].error, std::nullopt);

  EXPECT_EQ(takes.generateAnother("nobody"), std::optional<QString>("No audition group nobody"));
  takes.store = nullptr;
  client.finish(1, files.filePath("late.mp4"));
  ASSERT_TRUE(settled("g1"));
  EXPECT_EQ(takes.generateAnother("g1"), VideoTakes::kNoProject);
}

TEST_F(VideoTakesTest, AnArrivingTakeGoesIntoTheClip) {
  const QString threeSeconds = movie("take1.mp4", 3);
  if (threeSeconds.isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
  // A 6 s bridge, then a 3 s take: the clip becomes 3 s (its file).
  store.mutate([&](ProjectState& s) {
    s.clips[2].timelineStart = 16;
    s.clips[1].sourceDuration = 6;
  });
  VideoTakes::Group group = bridgeGroup();
  group.takes[0].seconds.reset();
  takes.put(group);
  const qsizetype undoDepth = store.undoStack().size();
  ASSERT_EQ(takes.reimagine("g1", "through fire"), std::nullopt);
  client.finish(0, threeSeconds);
  ASSERT_TRUE(settled("g1"));

  const VideoTakes::Group& g = takes.groups["g1"];
  ASSERT_EQ(g.takes.size(), 2);
  EXPECT_EQ(g.takes[1].variant, 1);
  EXPECT_EQ(g.takes[1].prompt, "through fire");
  EXPECT_EQ(g.index, 1);
  EXPECT_EQ(bridgeClip().sourceURL, QUrl::fromLocalFile(threeSeconds));
  EXPECT_EQ(bridgeClip().sourceStart, 0);
  EXPECT_NEAR(bridgeClip().sourceDuration, 3, 0.05);
  EXPECT_EQ(bridgeClip().genSpec->prompt, "through fire");
  EXPECT_EQ(store.undoStack().size(), undoDepth) << "an audition edit has no undo step";

  // Back to the first take: its file and the clip's own length.
  takes.select("g1", 0);
  EXPECT_EQ(bridgeClip().sourceURL, QUrl::fromLocalFile(files.filePath("take0.mp4")));
  EXPECT_EQ(bridgeClip().sourceDuration, 6);
  EXPECT_EQ(bridgeClip().genSpec->prompt, "a slow dissolve");
  // The current index, below zero or past the takes: nothing.
  for (const int index : {0, -1, 2}) {
    takes.select("g1", index);
    EXPECT_EQ(takes.groups["g1"].index, 0);
  }
  EXPECT_EQ(store.undoStack().size(), undoDepth);
  EXPECT_GT(checker->steps(), 0);
}

TEST_F(VideoTakesTest, DiscardClosesTheTimelineUp) {
  takes.put(bridgeGroup());
  const qsizetype undoDepth = store.undoStack().size();
  takes.discard("g1");
  EXPECT_FALSE(takes.groups.contains("g1"));
  EXPECT_EQ(findClip(store.state(), bridgeID), nullptr);
  EXPECT_DOUBLE_EQ(findClip(store.state(), after)->timelineStart, 10);
  EXPECT_DOUBLE_EQ(findClip(store.state(), before)->timelineStart, 0);
  EXPECT_EQ(store.undoStack().size(), undoDepth + 1);
  store.undo();
  EXPECT_DOUBLE_EQ(findClip(store.state(), after)->timelineStart, 12.5);
  EXPECT_NE(findClip(store.state(), bridgeID), nullptr);
  store.redo();
  EXPECT_EQ(findClip(store.state(), bridgeID), nullptr);
}

TEST_F(VideoTakesTest, DiscardWhileGeneratingDropsTheLateTake) {
  takes.put(bridgeGroup());
  ASSERT_EQ(takes.generateAnother("g1"), std::nullopt);
  takes.discard("g1");
  EXPECT_TRUE(takes.groups.isEmpty());
  const ProjectState left = store.state();
  QSignalSpy changes(&takes, &TakeStore::groupsChanged);
  client.finish(0, files.filePath("late.mp4"));
  ASSERT_TRUE(TestSupport::staysFalse([&] { return !changes.isEmpty(); }, 200));
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_EQ(store.state(), left);
}

TEST_F(VideoTakesTest, KeepReopenAndATakeAfterKeep) {
  VideoTakes::Group loose = bridgeGroup("loose");
  loose.clipID.reset();
  takes.put(loose);
  takes.put(bridgeGroup());
  const qsizetype undoDepth = store.undoStack().size();
  takes.keep("loose");  // no clip: nothing
  takes.reopen("g1");   // not kept: nothing
  EXPECT_FALSE(takes.groups["loose"].isKept);
  EXPECT_EQ(store.undoStack().size(), undoDepth);

  ASSERT_EQ(takes.generateAnother("g1"), std::nullopt);
  takes.keep("g1");
  EXPECT_TRUE(takes.groups["g1"].isKept);
  EXPECT_FALSE(bridgeClip().isProvisional);
  EXPECT_EQ(store.undoStack().size(), undoDepth + 1);

  // The take arrives after keep: one more take, the kept clip as it was.
  const VideoClip kept = bridgeClip();
  client.finish(0, files.filePath("late.mp4"));
  ASSERT_TRUE(settled("g1"));
  EXPECT_EQ(takes.groups["g1"].takes.size(), 2);
  EXPECT_EQ(takes.groups["g1"].index, 0);
  EXPECT_EQ(bridgeClip(), kept);

  takes.reopen("g1");
  EXPECT_FALSE(takes.groups["g1"].isKept);
  EXPECT_TRUE(bridgeClip().isProvisional);
  EXPECT_EQ(store.undoStack().size(), undoDepth + 2);
}

TEST_F(VideoTakesTest, NewestLiveGroup) {
  EXPECT_EQ(takes.newestLiveGroupID(), std::nullopt);
  VideoTakes::Group kept = bridgeGroup("kept");
  kept.isKept = true;
  kept.createdAt = clock.addSecs(60);
  takes.put(kept);
  EXPECT_EQ(takes.newestLiveGroupID(), std::nullopt) << "one kept group only";
  VideoTakes::Group older = bridgeGroup("b-older");
  VideoTakes::Group newer = bridgeGroup("a-newer");
  newer.createdAt = clock.addSecs(10);
  takes.put(older);
  takes.put(newer);
  EXPECT_EQ(takes.newestLiveGroupID(), std::optional<QString>("a-newer"));
  VideoTakes::Group tie = bridgeGroup("z-tie");
  tie.createdAt = newer.createdAt;
  takes.put(tie);
  EXPECT_EQ(takes.newestLiveGroupID(), std::optional<QString>("a-newer")) << "first met wins";
}

TEST_F(VideoTakesTest, RepromptOpensAGroupAndDiscardPutsTheShotBack) {
  QStringList posted;
  const ObserverToken token = NotificationHub::shared().addObserver(
      "qor.videoAudition", [&](const QVariant& id) { posted << id.toString(); });

  VideoClip plain = *findClip(store.state(), before);
  EXPECT_EQ(takes.reprompt(plain, "x", "s", "e"), std::nullopt);
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_TRUE(posted.isEmpty());

  const VideoClip shot = bridgeClip();
  EXPECT_EQ(takes.reprompt(shot, "through fire", "s", "e"), std::nullopt);
  ASSERT_EQ(takes.groups.size(), 1);
  const VideoTakes::Group g = takes.groups.first();
  EXPECT_EQ(posted, QStringList{g.id});
  EXPECT_EQ(g.takes.size(), 1);
  EXPECT_EQ(g.takes[0].url, shot.sourceURL);
  EXPECT_EQ(g.prompt, "through fire");
  EXPECT_EQ(g.cutSeconds, 10);
  EXPECT_TRUE(g.isGenerating);
  ASSERT_EQ(client.calls.size(), 1);
  EXPECT_EQ(client.calls[0].request.variant, 1);
  EXPECT_EQ(client.calls[0].request.model, "cinematic");

  client.finish(0, files.filePath("take1.mp4"));
  ASSERT_TRUE(settled(g.id));
  EXPECT_EQ(bridgeClip().sourceURL, QUrl::fromLocalFile(files.filePath("take1.mp4")));

  // Discarding the re-prompt group: the shot as it was, where it was.
  takes.discard(g.id);
  EXPECT_TRUE(takes.groups.isEmpty());
  ASSERT_NE(findClip(store.state(), bridgeID), nullptr);
  EXPECT_EQ(bridgeClip().sourceURL, shot.sourceURL);
  EXPECT_EQ(bridgeClip().sourceStart, shot.sourceStart);
  EXPECT_EQ(bridgeClip().sourceDuration, shot.sourceDuration);
  EXPECT_EQ(bridgeClip().genSpec->prompt, "a slow dissolve");
  EXPECT_DOUBLE_EQ(findClip(store.state(), after)->timelineStart, 12.5);
  NotificationHub::shared().removeObserver(token);
}

TEST_F(VideoTakesTest, GroupSignalsAndANewDocument) {
  QSignalSpy changed(&takes, &TakeStore::groupChanged);
  QSignalSpy removed(&takes, &TakeStore::groupRemoved);
  QSignalSpy any(&takes, &TakeStore::groupsChanged);
  takes.put(bridgeGroup("g1"));
  takes.put(bridgeGroup("g2"));
  ASSERT_EQ(takes.generateAnother("g1"), std::nullopt);
  client.finish(0, files.filePath("take1.mp4"));
  ASSERT_TRUE(settled("g1"));
  // Opened twice, then g1 generating and its take arrived.
  QStringList ids;
  for (const QList<QVariant>& args : changed) ids << args.at(0).toString();
  EXPECT_EQ(ids, (QStringList{"g1", "g2", "g1", "g1"}));
  takes.discard("g2");
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed.at(0).at(0).toString(), "g2");

  // A take in flight when another document loads: every group goes, one
  // announcement, and the late take changes nothing.
  ASSERT_EQ(takes.generateAnother("g1"), std::nullopt);
  checker.reset();  // a load is not an edit
  changed.clear();
  removed.clear();
  any.clear();
  store.load(ProjectState{});
  EXPECT_TRUE(takes.groups.isEmpty());
  EXPECT_EQ(any.size(), 1);
  EXPECT_TRUE(removed.isEmpty());
  client.finish(1, files.filePath("late.mp4"));
  EXPECT_TRUE(TestSupport::staysFalse([&] { return !changed.isEmpty(); }, 200));
  EXPECT_TRUE(store.state().clips.isEmpty());
}
