#include "Platform/Media/AudioSniff.h"
#include "support/GenerationStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

QByteArray made(const QStringList& args, const QString& name) {
  QTemporaryDir dir;
  const QString out = dir.filePath(name);
  if (!TestSupport::runFfmpeg(QStringList(args) << out)) return {};
  QFile f(out);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(AudioSniff, KnowsSoundFromPagesAndNoise) {
  const QStringList tone{"-f", "lavfi", "-i", "sine=duration=1"};
  const QByteArray mp3 = GenerationStandIn::mp3(1.0);
  const QByteArray m4a = made(QStringList(tone) << "-c:a"
                                                << "aac",
                              "t.m4a");
  const QByteArray wav = made(tone, "t.wav");
  ASSERT_FALSE(mp3.isEmpty());
  ASSERT_FALSE(m4a.isEmpty());
  ASSERT_FALSE(wav.isEmpty());

  QByteArray html = "<!DOCTYPE html><html><body>";
  while (html.size() < 5000) html += "<p>Sign in to continue</p>";
  QByteArray noise(5000, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }

  struct Case {
    const char* what;
    QByteArray bytes;
    bool audio;
  };
  const Case cases[] = {
      {"mp3", mp3, true},         {"m4a", m4a, true},
      {"wav", wav, true},         {"mp3 without its first 200 bytes", mp3.mid(200), true},
      {"html page", html, false}, {"json error", R"({"error":"quota exceeded"})", false},
      {"noise", noise, false},    {"png picture", png, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioSniff::isAudio(c.bytes), c.audio) << c.what;
}
