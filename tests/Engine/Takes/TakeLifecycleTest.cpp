// The audition-group lifecycle the music, voice and video take stores
// share, one table over the three kinds: further takes (one at a time, the
// late-take rule, failures), select as an audition, and keep, reopen and
// discard, each one undo step that one Undo takes back whole (the document
// and its library as they were before the verb) and one Redo brings back
// whole. Music and voice takes come from the stand-in sound studio, video
// takes from a client the test answers.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "support/GenerationStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

namespace {

enum class TakeVerb { keep, reopen, discard };

// One kind of take store: how it opens group "g1" on its provisional clip,
// its verbs, whether that clip is provisional, and how many library
// entries the document holds once the group is kept; then the store, the
// group's shared state (none once it is gone), asking for one more take,
// choosing one, the file of take `i`, the file the clip plays, and how the
// next take is made to fail.
struct TakeKind {
  const char* name;
  std::function<void()> open;
  std::function<void(TakeVerb)> act;
  std::function<bool(const ProjectState&)> provisional;
  qsizetype libraryAfterKeep = 0;
  TakeStore* store = nullptr;
  std::function<std::optional<TakeGroupState>()> state;
  std::function<void()> further;
  std::function<void(int)> select;
  std::function<QUrl(int)> take;
  std::function<QUrl(const ProjectState&)> playing;
  std::function<void()> failNext;
};

// The shared state of a group of any kind.
template <typename Group>
std::optional<TakeGroupState> stateOf(const QMap<QString, Group>& groups) {
  const auto it = groups.constFind(QStringLiteral("g1"));
  if (it == groups.constEnd()) return std::nullopt;
  TakeGroupState s;
  s.id = it->id;
  if constexpr (requires { it->items; })
    s.takes = int(it->items.size());
  else
    s.takes = int(it->takes.size());
  s.index = it->index;
  s.isGenerating = it->isGenerating;
  s.isKept = it->isKept;
  s.error = it->error;
  return s;
}

using VideoGen::GeneratedVideo;
using VideoGen::TransitionRequest;

const QUuid kUndoBed = QUuid::fromString(QStringLiteral("{3d0c6a52-8f1e-4c77-b0a4-5e2f9d1c7a01}"));
const QUuid kUndoLine = QUuid::fromString(QStringLiteral("{3d0c6a52-8f1e-4c77-b0a4-5e2f9d1c7a02}"));

struct TakeLifecycleTest : ::testing::Test {
  AudioGenFixtures::Studio studio;
  QTemporaryDir dir;
  ProjectStore store;
  MusicTakes music;
  VoiceTakes voice;
  VideoTakes video;
  QString musicPath, linePath;
  QByteArray movie;
  bool videoFails = false;
  QUuid bridge;

  void SetUp() override {
    music.setStore(&store);
    voice.setStore(&store);
    video.setStore(&store);
    musicPath = write("bed.mp3", GenerationStandIn::mp3(5.0));
    linePath = write("line.mp3", GenerationStandIn::mp3(2.0));
    movie = GenerationStandIn::mp4(2.0);
    studio.studio.answerAudio(3.0);
    video.setGenerator([this](TransitionRequest r) { return videoTake(this, r); });
  }

  // The video client: take<variant>.mp4, or the failure asked for once,
  // answered on a later turn of the event loop as a real client is (never
  // before the caller's next statement).
  static QCoro::Task<Result<GeneratedVideo>> videoTake(TakeLifecycleTest* self,
                                                       TransitionRequest r) {
    auto answer = std::make_shared<QPromise<GeneratedVideo>>();
    answer->start();
    const bool fails = std::exchange(self->videoFails, false);
    const QString path = self->write(QStringLiteral("take%1.mp4").arg(r.variant), self->movie);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer, fails, path] {
          if (fails)
            answer->setException(std::make_exception_ptr(
                QorError::hostedFailed(QStringLiteral("The render farm is down"))));
          else
            answer->addResult(GeneratedVideo{path, 2, false});
          answer->finish();
        },
        Qt::QueuedConnection);
    QFuture<GeneratedVideo> future = answer->future();
    try {
      co_await future;
      co_return future.result();  // rethrows a failure
    } catch (const QorError& e) {
      co_return e;
    }
  }

  bool settled(const TakeKind& kind) {
    return TestSupport::waitUntil([&] { return !kind.state().value().isGenerating; }, 60000);
  }

  QString write(const QString& name, const QByteArray& bytes) {
    EXPECT_FALSE(bytes.isEmpty()) << "needs the ffmpeg program";
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // A provisional music bed and narration line, a shot with a provisional
  // generated bridge after it; the library empty.
  void load() {
    ProjectState doc;
    AudioClip bed = EditFixtures::sound(0, 5, 0, 0);
    bed.id = kUndoBed;
    bed.sourceURL = QUrl::fromLocalFile(musicPath);
    bed.isProvisional = true;
    AudioClip line = EditFixtures::sound(6, 2, 1, 0);
    line.id = kUndoLine;
    line.sourceURL = QUrl::fromLocalFile(linePath);
    line.isProvisional = true;
    VideoClip shot = EditFixtures::video(0, 10);
    VideoClip b = EditFixtures::video(10, 2.5, 0, 1, 0);
    b.sourceURL = QUrl::fromLocalFile(dir.filePath("take0.mp4"));
    b.isProvisional = true;
    b.genSpec = GenVideoSpec{QStringLiteral("a slow dissolve"), 5, QStringLiteral("cinematic")};
    bridge = b.id;
    doc.audio = {bed, line};
    doc.audioTrackCount = 2;
    doc.clips = {shot, b};
    store.load(doc);
  }

  static bool audioProvisional(const ProjectState& s, const QUuid& id) {
    for (const AudioClip& a : s.audio)
      if (a.id == id) return a.isProvisional;
    return false;
  }
  static QUrl audioSource(const ProjectState& s, const QUuid& id) {
    for (const AudioClip& a : s.audio)
      if (a.id == id) return a.sourceURL;
    return {};
  }
  void failNextSound() {
    studio.studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::jsonError200));
  }

  QList<TakeKind> kinds() {
    return {
        {"music",
         [this] {
           AudioGen::GeneratedAudio first;
           first.path = musicPath;
           first.name = "music: bed";
           music.adopt({.groupID = "g1",
                        .prompt = "warm lofi bed",
                        .lengthSec = 5,
                        .first = first,
                        .clipID = kUndoBed,
                        .duration = 5});
         },
         [this](TakeVerb v) {
           if (v == TakeVerb::keep) music.keep("g1");
           if (v == TakeVerb::reopen) music.reopen("g1");
           if (v == TakeVerb::discard) music.discard("g1");
         },
         [](const ProjectState& s) { return audioProvisional(s, kUndoBed); }, 1, &music,
         [this] { return stateOf(music.groups); }, [this] { music.refine("g1", std::nullopt); },
         [this](int i) { music.select("g1", i); },
         [this](int i) { return QUrl::fromLocalFile(music.groups["g1"].items.at(i).path); },
         [](const ProjectState& s) { return audioSource(s, kUndoBed); },
         [this] { failNextSound(); }},
        {"voice",
         [this] {
           VoiceTakes::Opening o;
           o.groupID = "g1";
           o.script = "Three weeks later, the lab was empty.";
           o.voiceId = "standin-narrator";
           o.voiceName = "Nora";
           o.first.path = linePath;
           o.clipID = kUndoLine;
           o.duration = 2;
           voice.adopt(o);
         },
         [this](TakeVerb v) {
           if (v == TakeVerb::keep) voice.keep("g1");
           if (v == TakeVerb::reopen) voice.reopen("g1");
           if (v == TakeVerb::discard) voice.discard("g1");
         },
         [](const ProjectState& s) { return audioProvisional(s, kUndoLine); }, 0, &voice,
         [this] { return stateOf(voice.groups); }, [this] { (void)voice.generateAnother("g1"); },
         [this](int i) { voice.select("g1", i); },
         [this](int i) { return QUrl::fromLocalFile(voice.groups["g1"].items.at(i).path); },
         [](const ProjectState& s) { return audioSource(s, kUndoLine); },
         [this] { failNextSound(); }},
        {"video",
         [this] {
           VideoTakes::Group g;
           g.id = "g1";
           g.prompt = "a slow dissolve";
           g.cutSeconds = 10;
           g.durationSec = 5;
           g.takes = {{0, QUrl::fromLocalFile(dir.filePath("take0.mp4")), g.prompt, 2.5}};
           g.clipID = bridge;
           video.put(g);
         },
         [this](TakeVerb v) {
           if (v == TakeVerb::keep) video.keep("g1");
           if (v == TakeVerb::reopen) video.reopen("g1");
           if (v == TakeVerb::discard) video.discard("g1");
         },
         [this](const ProjectState& s) {
           const VideoClip* c = EditFixtures::findClip(s, bridge);
           return c && c->isProvisional;
         },
         0, &video, [this] { return stateOf(video.groups); },
         [this] { (void)video.generateAnother("g1"); }, [this](int i) { video.select("g1", i); },
         [this](int i) { return video.groups["g1"].takes.at(i).url; },
         [this](const ProjectState& s) {
           const VideoClip* c = EditFixtures::findClip(s, bridge);
           return c ? c->sourceURL : QUrl();
         },
         [this] { videoFails = true; }},
    };
  }
};

// Further takes one at a time, each current as an audition edit; select
// the same; a failure leaves its text and the takes; a take arriving after
// keep joins the group while the kept clip plays on.
TEST_F(TakeLifecycleTest, TakesArriveAndAuditionAlikeForEveryKind) {
  for (const TakeKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    load();
    kind.open();
    const qsizetype undo = store.undoStack().size();

    kind.further();
    ASSERT_TRUE(kind.state()->isGenerating);
    const TakeGroupState busy = *kind.state();
    kind.further();  // refused while one runs
    EXPECT_EQ(kind.state(), busy);
    ASSERT_TRUE(settled(kind));
    TakeGroupState g = *kind.state();
    ASSERT_FALSE(g.error) << g.error->toStdString();
    EXPECT_EQ(g.takes, 2);
    EXPECT_EQ(g.index, 1);
    EXPECT_EQ(kind.playing(store.state()), kind.take(1));
    EXPECT_TRUE(kind.provisional(store.state()));
    EXPECT_EQ(store.undoStack().size(), undo) << "an arriving take is an audition";

    QSignalSpy changed(kind.store, &TakeStore::groupChanged);
    kind.select(0);
    EXPECT_EQ(kind.state()->index, 0);
    EXPECT_EQ(kind.playing(store.state()), kind.take(0));
    for (int ignored : {0, -1, 2}) kind.select(ignored);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.undoStack().size(), undo) << "select is an audition";

    kind.failNext();
    kind.further();
    ASSERT_TRUE(settled(kind));
    g = *kind.state();
    ASSERT_TRUE(g.error);
    EXPECT_FALSE(g.error->isEmpty());
    EXPECT_EQ(g.takes, 2);
    EXPECT_EQ(g.index, 0);
    EXPECT_EQ(kind.playing(store.state()), kind.take(0));

    // The next take clears the error while it runs; the group is kept
    // before it arrives.
    kind.further();
    EXPECT_FALSE(kind.state()->error);
    kind.act(TakeVerb::keep);
    ASSERT_TRUE(settled(kind));
    g = *kind.state();
    EXPECT_EQ(g.takes, 3);
    EXPECT_EQ(g.index, 0);
    EXPECT_TRUE(g.isKept);
    EXPECT_EQ(kind.playing(store.state()), kind.take(0)) << "the kept clip plays on";
    EXPECT_FALSE(kind.provisional(store.state()));
    EXPECT_EQ(store.undoStack().size(), undo + 1);
    // The late take can still be chosen, as an audition of the kept clip.
    kind.select(2);
    EXPECT_EQ(kind.playing(store.state()), kind.take(2));
    EXPECT_FALSE(kind.provisional(store.state()));
    EXPECT_EQ(store.undoStack().size(), undo + 1);
  }
}

// Without the project store keep, reopen and discard change nothing.
TEST_F(TakeLifecycleTest, WithoutAProjectStoreTheVerbsChangeNothing) {
  for (const TakeKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    load();
    kind.open();
    const ProjectState before = store.state();
    const TakeGroupState opened = kind.state().value();
    kind.store->setStore(nullptr);
    for (TakeVerb verb : {TakeVerb::keep, TakeVerb::reopen, TakeVerb::discard}) kind.act(verb);
    EXPECT_EQ(kind.state(), opened);
    EXPECT_TRUE(store.state() == before);
    kind.store->setStore(&store);
  }
}

TEST_F(TakeLifecycleTest, KeepReopenAndDiscardAreOneWholeUndoStepEach) {
  for (const TakeKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    load();
    kind.open();
    const qsizetype undo = store.undoStack().size();
    const ProjectState opened = store.state();

    kind.act(TakeVerb::keep);
    // Whatever keep puts in the library is there before the steps count.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return store.state().library.size() == kind.libraryAfterKeep; }, 60000));
    TestSupport::pump(50);
    EXPECT_EQ(store.undoStack().size(), undo + 1);
    EXPECT_FALSE(kind.provisional(store.state()));
    const ProjectState kept = store.state();
    store.undo();
    EXPECT_TRUE(store.state() == opened) << "one undo takes the whole keep back";
    EXPECT_TRUE(kind.provisional(store.state()));
    EXPECT_TRUE(store.state().library.isEmpty());
    store.redo();
    EXPECT_TRUE(store.state() == kept) << "one redo brings it back whole";

    kind.act(TakeVerb::reopen);
    EXPECT_EQ(store.undoStack().size(), undo + 2);
    EXPECT_TRUE(kind.provisional(store.state()));
    const ProjectState reopened = store.state();
    store.undo();
    EXPECT_TRUE(store.state() == kept);
    store.redo();
    EXPECT_TRUE(store.state() == reopened);

    kind.act(TakeVerb::discard);
    EXPECT_EQ(store.undoStack().size(), undo + 3);
    EXPECT_FALSE(store.state() == reopened);
    store.undo();
    EXPECT_TRUE(store.state() == reopened);
  }
}

}  // namespace
