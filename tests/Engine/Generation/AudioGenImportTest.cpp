// Generated sounds into the media library.

#include "AudioGenFixtures.h"
#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/AssetCache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace AudioGenFixtures;

TEST(AudioGenImport, OneAssetPerFileAndUnreadableFilesRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("gen-music-abc.mp3");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GenerationStandIn::mp3(3.0));
  }
  AudioGen::GeneratedAudio audio;
  audio.path = path;
  audio.name = "music: calm";
  audio.kind = AudioGen::Kind::music;
  audio.beat = BeatGrid::Analysis{120, 0.5, 2, 0.25, 3};

  ProjectStore store;
  const auto first = outcome(AudioGen::importGenerated(audio, &store));
  ASSERT_TRUE(first.value) << first.audioError().toStdString();
  const auto second = outcome(AudioGen::importGenerated(audio, &store));
  ASSERT_TRUE(second.value);
  EXPECT_EQ(second.value->id, first.value->id);
  ASSERT_EQ(store.state().library.size(), 1);
  EXPECT_EQ(store.undoStack().size(), 1);
  const MediaAsset& a = store.state().library.first();
  EXPECT_EQ(a.name, "music: calm");
  EXPECT_NEAR(a.duration, 3.0, 0.1);
  EXPECT_FALSE(a.hasVideo);
  EXPECT_TRUE(a.hasAudio);
  EXPECT_EQ(a.bpm, 120);
  EXPECT_EQ(a.firstDownbeatSec, 0.25);

  for (const QByteArray& bytes : {QByteArray(), QByteArray("not a sound at all")}) {
    const QString broken = dir.filePath("gen-sfx-broken.mp3");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    AssetCache::clear();
    AudioGen::GeneratedAudio bad = audio;
    bad.path = broken;
    EXPECT_EQ(outcome(AudioGen::importGenerated(bad, &store)).audioError(),
              "Generated file is unreadable");
  }
  EXPECT_EQ(store.state().library.size(), 1);
  EXPECT_EQ(store.undoStack().size(), 1);
}
