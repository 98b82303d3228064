// Spoken lines and the stock voices.

#include "AudioGenFixtures.h"
#include "Engine/Generation/QorVoices.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

using namespace AudioGenFixtures;
using AudioGen::SpeechOptions;

SpeechOptions withSpeed(std::optional<double> speed) {
  SpeechOptions o;
  o.speed = speed;
  return o;
}

}  // namespace

TEST(AudioGenSpeech, KeysAndBodies) {
  const QString line = "Welcome back to the channel";
  SpeechOptions none;
  EXPECT_EQ(AudioGen::speechKeyParts(line, "v1", none),
            (QStringList{"tts", line, "v1", "eleven_multilingual_v2", "-", "-", "-", "0", "0", "-",
                         "0"}));
  EXPECT_EQ(AudioGen::speechBody(line, "v1", none),
            (QJsonObject{{"text", line}, {"voiceId", "v1"}, {"model", "eleven_multilingual_v2"}}));

  struct Case {
    std::optional<double> speed;
    QString keyPart;
    double sent;
  };
  for (const Case& c : {Case{1.5, "1.50", 1.5}, Case{0.704, "0.70", 0.7}, Case{0.7, "0.70", 0.7},
                        Case{0.125, "0.13", 0.13}}) {
    EXPECT_EQ(AudioGen::speechKeyParts(line, "v1", withSpeed(c.speed))[4], c.keyPart);
    EXPECT_EQ(AudioGen::speechBody(line, "v1", withSpeed(c.speed)).value("speed").toDouble(),
              c.sent);
  }
  // What the key holds is what is sent: one file for 0.704 and 0.7.
  EXPECT_EQ(AudioGen::speechKeyParts(line, "v1", withSpeed(0.704)),
            AudioGen::speechKeyParts(line, "v1", withSpeed(0.7)));

  SpeechOptions stable;
  stable.stability = 0.333;
  const QJsonObject body = AudioGen::speechBody(line, "v1", stable);
  EXPECT_EQ(body.value("stability").toDouble(), 0.33);
  EXPECT_FALSE(body.contains("speed") || body.contains("style"));

  // Context texts: sent whole, keyed by their digest, the same in every run.
  SpeechOptions context;
  context.previousText = QString(2000, u'a');
  context.nextText = "and then";
  context.seed = 42;
  context.variant = 2;
  const QJsonObject withContext = AudioGen::speechBody(line, "v1", context);
  EXPECT_EQ(withContext.value("previousText").toString().size(), 2000);
  EXPECT_EQ(withContext.value("seed").toInteger(), 42);
  EXPECT_FALSE(withContext.contains("variant"));
  const QStringList parts = AudioGen::speechKeyParts(line, "v1", context);
  EXPECT_EQ(parts[8],
            QString::fromLatin1(
                QCryptographicHash::hash("and then", QCryptographicHash::Sha256).left(16).toHex()));
  EXPECT_EQ(parts[9], "42");
  EXPECT_EQ(parts[10], "2");
}

TEST(AudioGenSpeech, SpokenOnceThenFromDisk) {
  Studio s;
  s.studio.answerAudio(2.0);
  SpeechOptions o;
  o.previousText = "Earlier words";
  const auto first = outcome(AudioGen::speak("Hello there my old friend", "v1", o, {}));
  ASSERT_TRUE(first.value) << first.audioError().toStdString();
  EXPECT_FALSE(first.value->cached);
  EXPECT_EQ(first.value->name, "vo: Hello there my old");
  EXPECT_EQ(first.value->kind, AudioGen::Kind::voiceover);
  EXPECT_TRUE(QFileInfo(first.value->path).fileName().startsWith("gen-vo-"));
  EXPECT_TRUE(s.absorbed.isEmpty());
  QFile sidecar(AudioGen::sidecarPath(first.value->path));
  ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
  EXPECT_FALSE(sidecar.readAll().contains("lengthSec"));
  sidecar.remove();

  const auto again = outcome(AudioGen::speak("Hello there my old friend", "v1", o, {}));
  ASSERT_TRUE(again.value);
  EXPECT_TRUE(again.value->cached);
  EXPECT_FALSE(QFile::exists(AudioGen::sidecarPath(first.value->path)));  // none written on a hit
  EXPECT_EQ(s.studio.requests().size(), 1);

  o.variant = 1;
  const auto take = outcome(AudioGen::speak("Hello there my old friend", "v1", o, {}));
  ASSERT_TRUE(take.value);
  EXPECT_NE(take.value->path, first.value->path);
  EXPECT_EQ(s.studio.requests().size(), 2);
  EXPECT_EQ(s.studio.requests()[0].json().value("action").toString(), "tts");

  // Not audio: the error, and no file.
  s.studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::jsonError200));
  const auto refused = outcome(AudioGen::speak("Another line", "v1", {}, {}));
  EXPECT_EQ(refused.audioError(), GenerationStandIn::faultText());
  EXPECT_TRUE(
      QDir(AudioGen::soundsDirectory())
          .entryList({"gen-vo-" +
                      AudioGen::hash(AudioGen::speechKeyParts("Another line", "v1", {})) + "*"})
          .isEmpty());
}

TEST(QorVoices, StockListFromTheResource) {
  // The shipped list: the speech service's voices by the ids it knows them
  // by (twenty letters and digits), named and described, George the
  // narrator first; never a test stand-in's fixture.
  const QList<QorVoices::Stock>& shipped = QorVoices::stock();
  ASSERT_FALSE(shipped.isEmpty());
  EXPECT_EQ(shipped.first().name, "George");
  static const QRegularExpression serviceId(QStringLiteral("^[A-Za-z0-9]{20}$"));
  QSet<QString> ids;
  for (const QorVoices::Stock& v : shipped) {
    SCOPED_TRACE(v.voiceId.toStdString());
    EXPECT_TRUE(serviceId.match(v.voiceId).hasMatch());
    EXPECT_FALSE(v.voiceId.contains(QStringLiteral("standin"), Qt::CaseInsensitive));
    EXPECT_FALSE(v.name.isEmpty());
    EXPECT_FALSE(v.vibe.isEmpty());
    ids.insert(v.voiceId);
  }
  EXPECT_EQ(ids.size(), shipped.size());

  struct Case {
    const char* what;
    QByteArray json;
    qsizetype count;
  };
  const Case cases[] = {
      {"two voices",
       R"([{"voiceId":"a","name":"A","vibe":"x","extra":1},{"voiceId":"b","name":"B","vibe":"y"}])",
       2},
      {"second lacks vibe", R"([{"voiceId":"a","name":"A","vibe":"x"},{"voiceId":"b","name":"B"}])",
       0},
      {"a number for a name", R"([{"voiceId":"a","name":3,"vibe":"x"}])", 0},
      {"not a list", R"({"voiceId":"a","name":"A","vibe":"x"})", 0},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QorVoices::decode(c.json).size(), c.count) << c.what;
}
