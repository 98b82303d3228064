// "split_clip" with the real waveform peaks of a generated sound: the cut
// moves into the sound's silence.

#include "Agent/Executor/Tools/ToolHarness.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>

#include <cmath>

namespace {

using namespace tooltest;

// 10 s of a 440 Hz tone at 0.8 of full scale, silent from 4.6 s to 4.9 s.
QString toneWithSilence() {
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/quiet-media");
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/tone-gap.wav");
  if (!TestSupport::runFfmpeg(
          {"-f", "lavfi", "-i",
           "aevalsrc='if(between(t,4.6,4.9),0,0.8*sin(2*PI*440*t))':s=48000:d=10", "-c:a",
           "pcm_s16le", file}))
    return {};
  return file;
}

TEST(SplitClip, TheCutLandsInTheSoundsSilence) {
  const QString file = toneWithSilence();
  ASSERT_FALSE(file.isEmpty());
  VideoClip picture = video(0, 10, 0, 1, 0);
  AudioClip sound = EditFixtures::sound(0, 10, 0, 0);
  picture.sourceURL = QUrl::fromLocalFile(file);
  sound.sourceURL = picture.sourceURL;
  linkPair(picture, sound);
  ProjectState doc;
  doc.clips = {picture};
  doc.audio = {sound};

  struct Case {
    const char* name;
    double at;
  };
  for (const Case& c :
       {Case{"after the silence", 5.1}, Case{"before it", 4.4}, Case{"inside it", 4.75}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(doc);
    const QJsonObject result = h.run("split_clip", {{"atSeconds", c.at}});
    ASSERT_EQ(result.value("ok"), true) << QJsonDocument(result).toJson().toStdString();
    const qsizetype left = h.store.state().clips.indexOfId(picture.id);
    ASSERT_GE(left, 0);
    const double cut = h.store.state().clips[left].sourceDuration;
    EXPECT_GE(cut, 4.6);
    EXPECT_LE(cut, 4.9);
    if (std::abs(cut - c.at) > 0.02) {
      EXPECT_NEAR(result.value("snappedToQuietAt").toDouble(), cut, 1e-9);
    }
  }
}

}  // namespace
