// The microphone feed: synthetic buffers through the real chunk writer (the
// WAV files, their modes and cuts, the measured buffers), the sweep of
// left-behind chunks, and the default input of a private sound server.

#include "support/SoundServer.h"
#include "support/TestSupport.h"

#include "Platform/Audio/MicrophoneFeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kFrames = MicrophoneFeed::kFramesPerBuffer;

// The float samples of a WAV file's data chunk.
QVector<float> wavSamples(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  if (!all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return {};
  const qsizetype data = all.indexOf("data", 12);
  if (data < 0) return {};
  quint32 bytes = 0;
  std::memcpy(&bytes, all.constData() + data + 4, 4);
  QVector<float> out(qsizetype(bytes / 4));
  std::memcpy(out.data(), all.constData() + data + 8, size_t(out.size()) * 4);
  return out;
}

QVector<float> ramp(int frames, int channels, float from) {
  QVector<float> v(qsizetype(frames) * channels);
  for (qsizetype i = 0; i < v.size(); ++i) v[i] = from + float(i % 1000) / 4000.f;
  return v;
}

struct Closed {
  int ticket;
  QString path;
};

class MicrophoneFeedTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  MicrophoneFeed feed;
  QList<Closed> closed;
  QList<MicrophoneBuffer> buffers;
  std::optional<MicrophoneFeed::Opening> opening;

  void SetUp() override {
    QObject::connect(&feed, &MicrophoneFeed::chunkClosed, &feed, [this](int t, const QString& p) {
      closed.append({t, p});
    });
    QObject::connect(&feed, &MicrophoneFeed::captured, &feed,
                     [this](MicrophoneBuffer b) { buffers.append(b); });
    QObject::connect(&feed, &MicrophoneFeed::opened, &feed,
                     [this](MicrophoneFeed::Opening o) { opening = o; });
  }
  QStringList chunks() const {
    return QDir(folder.path()).entryList({"qor-dictation-*.wav"}, QDir::Files);
  }
};

TEST_F(MicrophoneFeedTest, WritesWholeBuffersIntoPrivateChunksCutWhereAsked) {
  feed.openSynthetic(folder.path(), {16000, 2});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return opening.has_value(); }));
  ASSERT_EQ(*opening, MicrophoneFeed::Opening::ok);
  ASSERT_EQ(chunks().size(), 1);
  const QFileInfo first(folder.filePath(chunks().first()));
  EXPECT_EQ(first.permissions() & 0x7777,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  EXPECT_TRUE(QRegularExpression("^qor-dictation-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$")
                  .match(first.fileName())
                  .hasMatch())
      << first.fileName().toStdString();

  const QVector<float> a = ramp(kFrames + 300, 2, 0.f);    // one buffer and a part
  const QVector<float> b = ramp(kFrames - 300, 2, 0.25f);  // completes the second
  feed.push(a);
  feed.cut(1);
  feed.push(b);
  feed.close(2);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return closed.size() == 2; }));
  EXPECT_EQ(closed[0].ticket, 1);
  EXPECT_EQ(closed[1].ticket, 2);
  EXPECT_NE(closed[0].path, closed[1].path);
  ASSERT_EQ(buffers.size(), 2);
  EXPECT_DOUBLE_EQ(buffers[0].seconds, double(kFrames) / 16000);

  // The first chunk holds the first whole buffer; the part waited for the
  // rest of its buffer and went into the second.
  const QVector<float> one = wavSamples(closed[0].path);
  const QVector<float> two = wavSamples(closed[1].path);
  EXPECT_EQ(one, a.mid(0, kFrames * 2));
  EXPECT_EQ(two, a.mid(kFrames * 2) + b);

  // The RMS is the first channel's.
  double sum = 0;
  for (int i = 0; i < kFrames; ++i) sum += double(a[i * 2]) * a[i * 2];
  EXPECT_NEAR(buffers[0].rms, std::sqrt(sum / kFrames), 1e-6);
  EXPECT_FLOAT_EQ(buffers[0].level, MicrophoneFeed::levelFor(buffers[0].rms));

  // The files are the receiver's; nothing else is left.
  for (const Closed& c : closed) QFile::remove(c.path);
  EXPECT_TRUE(chunks().isEmpty());
}

TEST_F(MicrophoneFeedTest, AnOpenChunkIsDeletedWithTheFeedAndAnUnwritableFolderFails) {
  {
    MicrophoneFeed other;
    std::optional<MicrophoneFeed::Opening> o;
    QObject::connect(&other, &MicrophoneFeed::opened, &other,
                     [&](MicrophoneFeed::Opening r) { o = r; });
    other.openSynthetic(folder.path(), {48000, 1});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return o.has_value(); }));
    other.push(ramp(kFrames, 1, 0));
    ASSERT_EQ(chunks().size(), 1);
    other.cut(1);  // handed back, but the feed goes before it arrives
  }
  EXPECT_TRUE(chunks().isEmpty()) << "nobody took the chunks";

  feed.openSynthetic(folder.filePath("missing/folder"), {48000, 1});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return opening.has_value(); }));
  EXPECT_EQ(*opening, MicrophoneFeed::Opening::fileFailed);
}

TEST_F(MicrophoneFeedTest, SweepRemovesOnlyLeftBehindChunkFiles) {
  const auto touch = [&](const QString& name) {
    QFile f(folder.filePath(name));
    return f.open(QIODevice::WriteOnly);
  };
  ASSERT_TRUE(touch("qor-dictation-0A1B.wav"));
  ASSERT_TRUE(touch("qor-dictation-0A1B.json"));
  ASSERT_TRUE(touch("take.wav"));
  QTemporaryDir elsewhere;
  QFile target(elsewhere.filePath("keep.wav"));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.close();
  ASSERT_TRUE(QFile::link(target.fileName(), folder.filePath("qor-dictation-link.wav")));

  const QStringList removed = MicrophoneFeed::sweep(folder.path());
  EXPECT_EQ(removed, QStringList{folder.filePath("qor-dictation-0A1B.wav")});
  EXPECT_TRUE(QFile::exists(folder.filePath("qor-dictation-0A1B.json")));
  EXPECT_TRUE(QFile::exists(folder.filePath("take.wav")));
  EXPECT_TRUE(QFile::exists(target.fileName())) << "a link's target is never touched";
  EXPECT_TRUE(MicrophoneFeed::sweep(QString()).isEmpty());
}

TEST(MicrophoneFeedDevice, RecordsTheDefaultInputOfTheSoundServer) {
  SoundServer server;
  const QString why = server.start(SoundServer::Input::sine);
  if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QTemporaryDir folder;
  MicrophoneFeed feed;
  std::optional<MicrophoneFeed::Opening> opening;
  QList<MicrophoneBuffer> buffers;
  QString path;
  QObject::connect(&feed, &MicrophoneFeed::opened, &feed,
                   [&](MicrophoneFeed::Opening o) { opening = o; });
  QObject::connect(&feed, &MicrophoneFeed::captured, &feed,
                   [&](MicrophoneBuffer b) { buffers.append(b); });
  QObject::connect(&feed, &MicrophoneFeed::chunkClosed, &feed,
                   [&](int, const QString& p) { path = p; });
  feed.open(folder.path());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return opening.has_value(); }));
  ASSERT_EQ(*opening, MicrophoneFeed::Opening::ok);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return buffers.size() >= 5; }, 30000));
  EXPECT_GT(buffers.last().rms, 0.012f) << "the sine source is heard";
  feed.close(1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !path.isEmpty(); }));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(12).startsWith("RIFF"));
  EXPECT_GT(f.size(), 5 * kFrames);
  QFile::remove(path);
}

TEST(MicrophoneFeedDevice, WithoutASoundServerThereIsNoMicrophone) {
  SoundServer::useNone();
  QTemporaryDir folder;
  MicrophoneFeed feed;
  std::optional<MicrophoneFeed::Opening> opening;
  QObject::connect(&feed, &MicrophoneFeed::opened, &feed,
                   [&](MicrophoneFeed::Opening o) { opening = o; });
  feed.open(folder.path());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return opening.has_value(); }));
  EXPECT_EQ(*opening, MicrophoneFeed::Opening::noDevice);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

}  // namespace
