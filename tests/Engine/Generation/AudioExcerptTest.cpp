// Audio excerpts: the cache name (its numbers, size and identity hash), the
// disk guard's byte count, one write per name, and a planted link or
// foreign file under the name never followed.

#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGenFixtures.h"
#include "Platform/QorError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using AudioGenFixtures::outcome;

// The excerpt folder and the disk guard of a test: each guard call is
// recorded, and `refuse` makes it fail.
struct Excerpts {
  QTemporaryDir dir;
  QString folder = dir.filePath("tmp");
  QList<qint64> asked;
  bool refuse = false;
  Excerpts() {
    QDir().mkpath(folder);
    AudioExcerpt::seams().folder = folder;
    AudioExcerpt::seams().ensureWritable = [this](const QString&, qint64 bytes) {
      asked.append(bytes);
      if (refuse) throw DiskGuard::Failure::outOfSpace(1000, bytes);
    };
  }
  ~Excerpts() { AudioExcerpt::seams() = {}; }
  QString tone(const QString& name, double seconds) {
    const QString path = dir.filePath(name);
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=300:duration=%1").arg(seconds), "-c:a",
         "pcm_s16le", path});
    return made ? path : QString();
  }
};

TEST(AudioExcerpt, TheNameCarriesSizeRangeAndIdentity) {
  QTemporaryDir dir;
  const QString take3 = dir.filePath("take3.mov");
  {
    QFile f(take3);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(52'428'800));
  }
  const QRegularExpression hashed(
      QStringLiteral("^qor-audio-take3\\.mov-52428800-1234-6000-[0-9a-f]{8}\\.m4a$"));
  EXPECT_TRUE(hashed.match(AudioExcerpt::fileName(take3, 12.345, 60)).hasMatch())
      << AudioExcerpt::fileName(take3, 12.345, 60).toStdString();
  struct Case {
    const char* name;
    double start, duration;
    const char* numbers;
  };
  for (const Case& c :
       {Case{"truncated, never rounded", 1.239, 20.005, "-123-2000-"},
        Case{"negative keeps its sign", -0.5, 0.5, "--50-50-"}, Case{"zero", 0, 0, "-0-0-"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(AudioExcerpt::fileName(take3, c.start, c.duration)
                    .contains(QStringLiteral("52428800") + QString::fromLatin1(c.numbers)));
  }
  // No attributes to read: size 0.
  EXPECT_TRUE(AudioExcerpt::fileName(dir.filePath("gone.mov"), 1, 2)
                  .startsWith(QStringLiteral("qor-audio-gone.mov-0-100-200-")));

  // The same name and size in another folder, or the same file edited
  // since, never share an excerpt.
  QTemporaryDir other;
  const QString twin = other.filePath("take3.mov");
  ASSERT_TRUE(QFile::copy(take3, twin));
  EXPECT_NE(AudioExcerpt::fileName(take3, 1, 2), AudioExcerpt::fileName(twin, 1, 2));
  const QString before = AudioExcerpt::fileName(twin, 1, 2);
  QFile f(twin);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
  f.close();
  EXPECT_NE(AudioExcerpt::fileName(twin, 1, 2), before);
}

TEST(AudioExcerpt, TheGuardIsAskedSixteenThousandBytesASecond) {
  EXPECT_EQ(AudioExcerpt::guardBytes(60), 960'000);
  EXPECT_EQ(AudioExcerpt::guardBytes(0.5), 16'000);
  EXPECT_EQ(AudioExcerpt::guardBytes(2.25), 36'000);

  // A full disk fails before anything is written.
  Excerpts e;
  const QString source = e.tone("talk.wav", 2);
  ASSERT_FALSE(source.isEmpty()) << "needs the ffmpeg program";
  e.refuse = true;
  const auto failed = outcome(AudioExcerpt::exportAudioRange(QUrl::fromLocalFile(source), 0, 60));
  EXPECT_TRUE(failed.failedWith<DiskGuard::Failure>());
  EXPECT_EQ(e.asked, QList<qint64>{960'000});
  EXPECT_TRUE(QDir(e.folder).isEmpty());
}

TEST(AudioExcerpt, MadeOnceThenFoundByName) {
  Excerpts e;
  const QString source = e.tone("talk.wav", 3);
  ASSERT_FALSE(source.isEmpty());
  const QUrl url = QUrl::fromLocalFile(source);
  // Two requests at once share one write.
  AudioGenFixtures::Running<QString> first(AudioExcerpt::exportAudioRange(url, 0.5, 2));
  AudioGenFixtures::Running<QString> second(AudioExcerpt::exportAudioRange(url, 0.5, 2));
  ASSERT_TRUE(first.wait() && second.wait());
  ASSERT_TRUE(first.out.value) << "no excerpt";
  EXPECT_EQ(first.out.value, second.out.value);
  EXPECT_EQ(e.asked.size(), 1);
  const QString path = *first.out.value;
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(e.folder).absoluteFilePath());
  const QDateTime written = QFileInfo(path).lastModified();
  const auto again = outcome(AudioExcerpt::exportAudioRange(url, 0.5, 2));
  EXPECT_EQ(again.value, path);
  EXPECT_EQ(e.asked.size(), 1);  // no second check, no second write
  EXPECT_EQ(QFileInfo(path).lastModified(), written);

  // A source without sound.
  QFile junk(e.dir.filePath("junk.mov"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a movie");
  junk.close();
  const auto unreadable =
      outcome(AudioExcerpt::exportAudioRange(QUrl::fromLocalFile(junk.fileName()), 0, 1));
  ASSERT_TRUE(unreadable.failedWith<QorError>());
  try {
    std::rethrow_exception(unreadable.error);
  } catch (const QorError& err) {
    EXPECT_EQ(err.errorDescription(), AudioExcerpt::kUnreadable);
  }
}

TEST(AudioExcerpt, APlantedLinkIsNeverFollowed) {
  Excerpts e;
  const QString source = e.tone("talk.wav", 2);
  ASSERT_FALSE(source.isEmpty());
  const QString victim = e.dir.filePath("victim.txt");
  {
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me");
  }
  const QString path = e.folder + QLatin1Char('/') + AudioExcerpt::fileName(source, 0, 1);
  ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()),
            0);
  const auto made = outcome(AudioExcerpt::exportAudioRange(QUrl::fromLocalFile(source), 0, 1));
  ASSERT_EQ(made.value, path);
  // A fresh excerpt replaced the link; the file it pointed at is untouched.
  EXPECT_FALSE(QFileInfo(path).isSymLink());
  EXPECT_GT(QFileInfo(path).size(), 1000);
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), QByteArray("keep me"));

  // A file of another user under a name is not taken as the excerpt.
  if (::getuid() != 0) return;  // only root can plant one
  const QString foreign = e.folder + QLatin1Char('/') + AudioExcerpt::fileName(source, 0, 0.5);
  {
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("planted");
  }
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
  const auto fresh = outcome(AudioExcerpt::exportAudioRange(QUrl::fromLocalFile(source), 0, 0.5));
  ASSERT_EQ(fresh.value, foreign);
  EXPECT_EQ(QFileInfo(foreign).ownerId(), ::getuid());
  EXPECT_GT(QFileInfo(foreign).size(), 1000);
}

}  // namespace
