// This build's sound classifier on generated sound: speech read by
// espeak-ng, white noise, a melody over a beat and silence each come out
// with their own label as the dominant one.

#include "Engine/Sound/SoundEvents.h"

#include "SoundFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundClassifier, EachFixtureIsDominatedByItsLabel) {
  struct Case {
    const char* name;
    QString file;
    QString label;
  };
  const QString melody = QStringLiteral(
      "aevalsrc=exprs='0.3*sin(2*PI*t*440*pow(2\\,floor(mod(t*2\\,8))/8))"
      "+0.1*sin(4*PI*t*440*pow(2\\,floor(mod(t*2\\,8))/8))"
      "+0.5*sin(2*PI*60*t)*exp(-mod(t\\,0.5)*30)':s=44100:d=10");
  const Case cases[] = {
      {"speech",
       SoundFixtures::speech(
           QStringLiteral("speech.wav"),
           QStringLiteral("The quick brown fox jumps over the lazy dog. We met by the "
                          "river at noon and talked about the film we want to make. "
                          "Nobody expected the light to change so quickly that day.")),
       SoundClassifiers::speech},
      {"white noise",
       SoundFixtures::lavfi(QStringLiteral("noise.wav"),
                            QStringLiteral("anoisesrc=d=10:c=white:a=0.3")),
       SoundClassifiers::noise},
      {"melody with a beat", SoundFixtures::lavfi(QStringLiteral("melody.wav"), melody),
       SoundClassifiers::music},
      {"silence",
       SoundFixtures::lavfi(QStringLiteral("silence.wav"),
                            QStringLiteral("aevalsrc=exprs=0:s=44100:d=10")),
       SoundClassifiers::silence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.isEmpty());
    const SoundEvents::Result r = SoundEvents::analyze(QUrl::fromLocalFile(c.file));
    ASSERT_TRUE(r.ok()) << r.failure.text().toStdString();
    for (const SoundEvents::Window& w : *r.windows) {
      QStringList parts;
      for (auto it = w.labels.begin(); it != w.labels.end(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
      std::printf("  %s %.2f-%.2f %s\n", c.name, w.start, w.end, qPrintable(parts.join(' ')));
    }
    const QList<SoundEvents::Ranking> top =
        SoundEvents::dominantLabels(SoundEvents::merge(*r.windows, 0.5), 6);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top[0].label, c.label);
  }
}

}  // namespace
