// Keep, reopen and discard of the music, voice and video take stores, each
// as one undo step that one Undo takes back whole (the document and its
// library as they were before the verb) and one Redo brings back whole.

#include "Engine/Edit/EditFixtures.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "support/GenerationStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

enum class TakeVerb { keep, reopen, discard };

// One kind of take store: how it opens group "g1" on its provisional clip,
// its verbs, whether that clip is provisional, and how many library
// entries the document holds once the group is kept.
struct TakeKind {
  const char* name;
  std::function<void()> open;
  std::function<void(TakeVerb)> act;
  std::function<bool(const ProjectState&)> provisional;
  qsizetype libraryAfterKeep = 0;
};

const QUuid kUndoBed = QUuid::fromString(QStringLiteral("{3d0c6a52-8f1e-4c77-b0a4-5e2f9d1c7a01}"));
const QUuid kUndoLine = QUuid::fromString(QStringLiteral("{3d0c6a52-8f1e-4c77-b0a4-5e2f9d1c7a02}"));

struct TakeUndoStepsTest : ::testing::Test {
  QTemporaryDir dir;
  ProjectStore store;
  MusicTakes music;
  VoiceTakes voice;
  VideoTakes video;
  QString musicPath, linePath;
  QUuid bridge;

  void SetUp() override {
    music.setStore(&store);
    voice.setStore(&store);
    video.setStore(&store);
    musicPath = write("bed.mp3", GenerationStandIn::mp3(5.0));
    linePath = write("line.mp3", GenerationStandIn::mp3(2.0));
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
         [](const ProjectState& s) { return audioProvisional(s, kUndoBed); }, 1},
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
         [](const ProjectState& s) { return audioProvisional(s, kUndoLine); }, 0},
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
         0},
    };
  }
};

TEST_F(TakeUndoStepsTest, KeepReopenAndDiscardAreOneWholeUndoStepEach) {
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
