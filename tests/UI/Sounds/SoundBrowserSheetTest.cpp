// The sound browser on real widgets: what it lists from a sounds folder of
// generated files and sidecars, where a placed sound lands and how it
// sounds, the error line, and the one preview it plays at a time.

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "support/SoundServer.h"
#include "support/TestSupport.h"
#include "UI/Library/LibraryPlayer.h"
#include "UI/Sounds/SoundBrowserSheet.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

const QDateTime kDay = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

AudioGen::Sidecar sidecarOf(const QString& prompt, AudioGen::Kind kind, int minutes,
                            std::optional<double> length = 30.0) {
  AudioGen::Sidecar s;
  s.prompt = prompt;
  s.kind = kind;
  s.lengthSec = length;
  s.createdAt = kDay.addSecs(minutes * 60);
  return s;
}

// A file and its sidecar in `folder`; the file holds `audio` (a real sound
// where the test plays or imports it).
void addSound(const QString& folder, const QString& name, const AudioGen::Sidecar& sidecar,
              const QByteArray& audio = "not audio") {
  const QString path = QDir(folder).filePath(name);
  writeFile(path, audio);
  writeFile(AudioGen::sidecarPath(path), AudioGen::encodeSidecar(sidecar));
}

// A sine tone as an mp3, made once per length.
QByteArray toneMp3(double seconds) {
  const QString path = QDir::tempPath() + QStringLiteral("/sound-browser-tone-%1.mp3").arg(seconds);
  if (!QFile::exists(path)) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                  "-t", QString::number(seconds), "-c:a", "libmp3lame", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  }
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SoundBrowser : ::testing::Test {
  QTemporaryDir folder;
  ProjectStore store;
  double playhead = 5;
  std::unique_ptr<SoundBrowserSheet> sheet;

  void open(SoundBrowserSheet::Import import = {}) {
    sheet = std::make_unique<SoundBrowserSheet>(SoundBrowserSheet::Services{
        store, [this] { return playhead; }, folder.path(), std::move(import)});
    sheet->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isLoaded(); }, 60000));
  }
  void TearDown() override {
    sheet.reset();
    QTest::qWait(100);
    QThreadPool::globalInstance()->waitForDone(TestSupport::hangGuardMs());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void press(QAbstractButton* button) {
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void placeRow(int row) {
    const QString path = sheet->rows().at(row)->path();
    press(sheet->rows().at(row)->addButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->isAdding(path); }, 60000));
  }
};

// An import that answers an asset of the file without touching the library.
SoundBrowserSheet::Import assetOf(double duration) {
  return [duration](AudioGen::GeneratedAudio audio, ProjectStore*) -> QCoro::Task<MediaAsset> {
    MediaAsset a;
    a.name = audio.name;
    a.url = QUrl::fromLocalFile(audio.path);
    a.duration = duration;
    a.hasAudio = true;
    co_return a;
  };
}

}  // namespace

TEST_F(SoundBrowser, FoldersWithNothingGeneratedShowTheEmptyState) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> fill;
  };
  const AudioGen::Sidecar side = sidecarOf("warm pads", AudioGen::Kind::music, 0);
  const QList<Case> cases = {
      {"empty folder", [](const QString&) {}},
      {"isolations and studio re-renders",
       [&](const QString& f) {
         addSound(f, "iso-0123.mp3", side);
         addSound(f, "studio-0123.mp3", side);
       }},
      {"capital extension", [&](const QString& f) { addSound(f, "gen-music-1.MP3", side); }},
      {"no sidecar",
       [&](const QString& f) { writeFile(QDir(f).filePath("gen-music-2.mp3"), "x"); }},
      {"sidecar that does not decode",
       [&](const QString& f) {
         writeFile(QDir(f).filePath("gen-sfx-3.mp3"), "x");
         writeFile(QDir(f).filePath("gen-sfx-3.json"), R"({"prompt":"boom","kind":"sfx"})");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    c.fill(dir.path());
    sheet = std::make_unique<SoundBrowserSheet>(
        SoundBrowserSheet::Services{store, [] { return 0.0; }, dir.path(), {}});
    sheet->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isLoaded(); }, 60000));
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    QStringList texts;
    for (QLabel* l : sheet->emptyState()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("nothing yet"));
    EXPECT_TRUE(texts.contains("try “score this warm and cinematic”"));
  }
}

TEST_F(SoundBrowser, ListsTheThirtyNewestWithKindAndWholeSeconds) {
  // 31 sounds: minute i for i = 0..28, and two at minute 40 written in
  // listing order; the oldest (minute 0) falls off.
  for (int i = 0; i < 29; ++i)
    addSound(folder.path(), QStringLiteral("gen-sfx-%1.mp3").arg(i, 2, 10, QChar('0')),
             sidecarOf(QStringLiteral("hit %1").arg(i), AudioGen::Kind::sfx, i, 12.9));
  addSound(folder.path(), "gen-music-tie.mp3",
           sidecarOf("a very long prompt for a bed that goes on and on well past the width of "
                     "one row of the sheet",
                     AudioGen::Kind::music, 40, std::nullopt));
  addSound(folder.path(), "gen-vo-tie.mp3",
           sidecarOf("welcome back to the harbour", AudioGen::Kind::voiceover, 40));
  open();
  ASSERT_EQ(sheet->rows().size(), 30);
  EXPECT_FALSE(sheet->emptyState()->isVisible());
  // Newest first; the two ties keep the folder's listing order.
  const QList<SoundHistory::Entry> listed = SoundHistory::load(folder.path());
  QStringList ties;
  for (const auto& e : listed)
    if (e.sidecar.createdAt == kDay.addSecs(40 * 60)) ties << QFileInfo(e.path).fileName();
  ASSERT_EQ(ties.size(), 2);
  EXPECT_EQ(QFileInfo(sheet->rows().at(0)->path()).fileName(), ties.at(0));
  EXPECT_EQ(QFileInfo(sheet->rows().at(1)->path()).fileName(), ties.at(1));
  for (int i = 2; i < 30; ++i)
    EXPECT_EQ(QFileInfo(sheet->rows().at(i)->path()).fileName(),
              QStringLiteral("gen-sfx-%1.mp3").arg(30 - i, 2, 10, QChar('0')));
  EXPECT_EQ(sheet->rows().at(29)->metaLabel()->text(), QStringLiteral("sfx  12s"));
  for (SoundRow* row : sheet->rows()) {
    if (row->path().endsWith("gen-music-tie.mp3")) {
      EXPECT_EQ(row->metaLabel()->text(), QStringLiteral("music"));  // no length
      // Cut off at the end once laid out.
      EXPECT_TRUE(TestSupport::waitUntil(
          [&] { return row->promptLabel()->text().endsWith(QChar(0x2026)); }, 60000));
      EXPECT_LE(row->promptLabel()->fontMetrics().horizontalAdvance(row->promptLabel()->text()),
                row->promptLabel()->width());
    }
    if (row->path().endsWith("gen-vo-tie.mp3"))
      EXPECT_EQ(row->metaLabel()->text(), QStringLiteral("voiceover  30s"));
    EXPECT_EQ(row->addButton()->toolTip(), QStringLiteral("Place at the playhead"));
  }
  EXPECT_EQ(SoundHistory::shortName(
                sidecarOf("welcome back to the harbour", AudioGen::Kind::voiceover, 0)),
            QStringLiteral("vo: welcome back to the"));
  EXPECT_EQ(SoundHistory::shortName(sidecarOf("", AudioGen::Kind::sfx, 0)),
            QStringLiteral("sfx: "));
}

TEST_F(SoundBrowser, PlacesOnTheFirstOpenLaneWithTheKindsMix) {
  struct Case {
    const char* name;
    AudioGen::Kind kind;
    std::function<void(ProjectState&)> before;
    std::optional<qint64> lane;  // none: refused
    double start = 5;
  };
  auto clipAt = [](qint64 track, double start, double length) {
    AudioClip c;
    c.track = track;
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
  };
  const QList<Case> cases = {
      {"music on an empty timeline", AudioGen::Kind::music, [](ProjectState&) {}, 0},
      {"a sound effect", AudioGen::Kind::sfx, [](ProjectState&) {}, 0},
      {"a clip over the playhead on A1", AudioGen::Kind::music,
       [&](ProjectState& s) { s.audio = {clipAt(0, 3, 4)}; }, 1},
      {"A2 locked as well", AudioGen::Kind::sfx,
       [&](ProjectState& s) {
         s.audio = {clipAt(0, 3, 4)};
         s.lockedAudioTracks = {1};
       },
       2},
      {"every lane locked or busy", AudioGen::Kind::music,
       [&](ProjectState& s) {
         for (qint64 t = 0; t < 8; t += 2) s.audio.append(clipAt(t, 4, 3));
         s.lockedAudioTracks = {1, 3, 5, 7};
       },
       std::nullopt},
      // Two end-to-end clips ending within the lane test's tolerance of the
      // playhead, every other lane locked: the start clears both.
      {"a start moved past two end-to-end clips", AudioGen::Kind::sfx,
       [&](ProjectState& s) {
         s.audio = {clipAt(0, 1, 2), clipAt(0, 3, 2 + 5e-7)};
         s.lockedAudioTracks = {1, 2, 3, 4, 5, 6, 7};
       },
       0, 5 + 5e-7},
  };
  addSound(folder.path(), "gen-music-1.mp3", sidecarOf("warm pads", AudioGen::Kind::music, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    c.before(doc);
    store.load(doc);
    open(assetOf(6));
    ASSERT_EQ(sheet->rows().size(), 1);
    const qint64 revision = store.revision();
    const int steps = int(store.undoStack().size());
    // The kind comes from the row; the test case's kind drives add() directly.
    sheet->add(sheet->rows().at(0)->path(), "music: warm pads", c.kind);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !sheet->isAdding(sheet->rows().at(0)->path()); }, 60000));
    if (!c.lane) {
      ASSERT_TRUE(sheet->errorText());
      EXPECT_TRUE(sheet->errorLine()->isVisible());
      EXPECT_EQ(store.revision(), revision);
      EXPECT_EQ(store.state(), doc);
      continue;
    }
    EXPECT_FALSE(sheet->errorText());
    EXPECT_EQ(int(store.undoStack().size()), steps + 1);
    const AudioClip& placed = store.state().audio.last();
    EXPECT_EQ(placed.track, *c.lane);
    EXPECT_NEAR(placed.timelineStart, c.start, 1e-9);
    EXPECT_GT(store.state().audioTrackCount, *c.lane);
    EXPECT_EQ(placed.sourceDuration, 6);
    const bool music = c.kind == AudioGen::Kind::music;
    EXPECT_DOUBLE_EQ(placed.volume, music ? 0.35 : 0.9);
    EXPECT_DOUBLE_EQ(placed.fadeIn, music ? 1.5 : 0);
    EXPECT_DOUBLE_EQ(placed.fadeOut, music ? 2 : 0);
    for (const AudioClip& other : store.state().audio)
      if (other.id != placed.id && other.track == placed.track)
        EXPECT_FALSE(other.timelineStart < placed.timelineEnd() &&
                     placed.timelineStart < other.timelineEnd());
  }
}

TEST_F(SoundBrowser, ImportsOnceAndReadsThePlayheadAtThePress) {
  const QByteArray tone = toneMp3(2);
  if (tone.isEmpty()) GTEST_SKIP() << "no ffmpeg with an mp3 encoder";
  addSound(folder.path(), "gen-music-1.mp3",
           sidecarOf("warm cinematic pads with low strings", AudioGen::Kind::music, 0), tone);
  open();  // the real import
  const int steps = int(store.undoStack().size());
  const QString path = sheet->rows().at(0)->path();
  press(sheet->rows().at(0)->addButton());
  playhead = 30;  // moved after the press: the sound still lands at 5
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->isAdding(path); }, 60000));
  // Two steps: the library asset under the short name, then the clip.
  EXPECT_EQ(int(store.undoStack().size()), steps + 2);
  ASSERT_EQ(store.state().library.size(), 1);
  EXPECT_EQ(store.state().library.at(0).name, QStringLiteral("music: warm cinematic pads with"));
  ASSERT_EQ(store.state().audio.size(), 1);
  EXPECT_DOUBLE_EQ(store.state().audio.at(0).timelineStart, 5);
  EXPECT_EQ(store.state().audio.at(0).name, QStringLiteral("music: warm cinematic pads with"));
  EXPECT_FALSE(sheet->rows().at(0)->showsSpinner());

  // Held already: no second asset, one step, the library's name.
  ProjectState renamed = store.state();
  renamed.library[0].name = QStringLiteral("my bed");
  store.mutate([&](ProjectState& s) { s = renamed; });
  const int before = int(store.undoStack().size());
  placeRow(0);
  EXPECT_EQ(int(store.undoStack().size()), before + 1);
  EXPECT_EQ(store.state().library.size(), 1);
  ASSERT_EQ(store.state().audio.size(), 2);
  EXPECT_EQ(store.state().audio.at(1).name, QStringLiteral("my bed"));
  EXPECT_EQ(store.state().audio.at(1).track, 0);  // at 30 now, A1 is free there
  EXPECT_DOUBLE_EQ(store.state().audio.at(1).timelineStart, 30);
}

// Notes when a widget is hidden.
struct HideWatch : QObject {
  bool seen = false;
  explicit HideWatch(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) seen = true;
    return false;
  }
};

TEST_F(SoundBrowser, AFailedImportShowsTheErrorAndGivesTheButtonBack) {
  addSound(folder.path(), "gen-sfx-1.mp3", sidecarOf("door slam", AudioGen::Kind::sfx, 0),
           "not a sound at all");
  addSound(folder.path(), "gen-sfx-2.mp3", sidecarOf("glass", AudioGen::Kind::sfx, 1),
           "not a sound at all");
  open();  // the real import: the file cannot be read
  const ProjectState doc = store.state();
  placeRow(0);
  ASSERT_TRUE(sheet->errorText());
  EXPECT_EQ(*sheet->errorText(), QStringLiteral("Generated file is unreadable"));
  EXPECT_TRUE(sheet->errorLine()->isVisible());
  EXPECT_EQ(sheet->errorLine()->text(), QStringLiteral("Generated file is unreadable"));
  EXPECT_EQ(store.state(), doc);
  EXPECT_TRUE(store.undoStack().isEmpty());
  SoundRow* row = sheet->rows().at(0);
  EXPECT_TRUE(row->addButton()->isEnabled());
  EXPECT_EQ(row->addButton()->text(), QStringLiteral("add"));
  EXPECT_FALSE(row->showsSpinner());
  // The next press clears the line before it runs (the second failure may
  // come back within the press when the file's probe is already known, so
  // the hiding is watched for rather than read afterwards).
  HideWatch hidden(sheet->errorLine());
  press(sheet->rows().at(1)->addButton());
  EXPECT_TRUE(hidden.seen);
  ASSERT_TRUE(
      TestSupport::waitUntil([&] { return !sheet->isAdding(sheet->rows().at(1)->path()); }, 60000));
  EXPECT_TRUE(sheet->errorLine()->isVisible());
}

TEST_F(SoundBrowser, PreviewPlaysOneSoundAtATime) {
  SoundServer server;
  const QString why = server.start();
  if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QByteArray longTone = toneMp3(20);
  const QByteArray shortTone = toneMp3(1);
  if (longTone.isEmpty() || shortTone.isEmpty()) GTEST_SKIP() << "no ffmpeg with an mp3 encoder";
  addSound(folder.path(), "gen-music-a.mp3", sidecarOf("bed a", AudioGen::Kind::music, 2),
           longTone);
  addSound(folder.path(), "gen-music-b.mp3", sidecarOf("bed b", AudioGen::Kind::music, 1),
           longTone);
  addSound(folder.path(), "gen-sfx-c.mp3", sidecarOf("blip", AudioGen::Kind::sfx, 0), shortTone);
  open();
  ASSERT_EQ(sheet->rows().size(), 3);
  SoundRow* a = sheet->rows().at(0);
  SoundRow* b = sheet->rows().at(1);
  SoundRow* c = sheet->rows().at(2);

  press(a->previewButton());
  EXPECT_TRUE(a->showsStop());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->previewPlayer() != nullptr; }, 60000));
  EXPECT_TRUE(sheet->previewPlayer()->controller().isPlaying());
  EXPECT_DOUBLE_EQ(sheet->previewPlayer()->document().state().audio.at(0).volume,
                   LibraryPlayer::kVolume);
  QPointer<PlaybackController> first(&sheet->previewPlayer()->controller());

  press(b->previewButton());  // A stops, B plays
  EXPECT_FALSE(first);
  EXPECT_FALSE(a->showsStop());
  EXPECT_TRUE(b->showsStop());
  EXPECT_EQ(sheet->previewingPath(), b->path());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->previewPlayer() != nullptr; }, 60000));
  press(b->previewButton());  // B again: stopped
  EXPECT_FALSE(sheet->previewPlayer());
  EXPECT_FALSE(sheet->previewingPath());
  EXPECT_FALSE(b->showsStop());

  // A sound that plays to its end gives its row the play glyph back.
  press(c->previewButton());
  EXPECT_TRUE(c->showsStop());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet->previewingPath(); }, 60000));
  EXPECT_FALSE(c->showsStop());
  EXPECT_FALSE(sheet->previewPlayer());

  // Closing the sheet silences a running preview.
  press(a->previewButton());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->previewPlayer() != nullptr; }, 60000));
  QPointer<PlaybackController> running(&sheet->previewPlayer()->controller());
  sheet->reject();
  EXPECT_FALSE(running);
  EXPECT_FALSE(sheet->previewingPath());
}
