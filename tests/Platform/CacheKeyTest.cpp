#include "Platform/CacheKey.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <cmath>

namespace {

using CacheKey::TimeFormat;

QString sha256(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Writes `bytes` to `path` and sets its modification time to sec + nsec.
void makeFile(const QString& path, const QByteArray& bytes, time_t sec, long nsec) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class CacheKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = dir_.filePath(QStringLiteral("Clip ä, take 2.mov"));
    makeFile(clip_, "hello", 1700000000, 250000000);
  }
  QTemporaryDir dir_;
  QString clip_;
};

TEST_F(CacheKeyTest, KeysHashPathSizeAndTimeJoinedByBars) {
  struct Case {
    const char* name;
    TimeFormat format;
    QString suffix;
    int digits;
    QString text;  // the joined text the key must hash
  };
  const QString p = clip_;
  const Case cases[] = {
      {"whole seconds", TimeFormat::WholeSeconds, {}, 64, p + "|5|1700000000"},
      {"suffix", TimeFormat::WholeSeconds, QStringLiteral("sn_v1"), 64, p + "|5|1700000000|sn_v1"},
      {"cut to 32", TimeFormat::WholeSeconds, {}, 32, p + "|5|1700000000"},
      {"cut to 24", TimeFormat::WholeSeconds, {}, 24, p + "|5|1700000000"},
      {"fractional time with suffix", TimeFormat::FractionalSeconds, QStringLiteral("scribe_v2"),
       64, p + "|5|1700000000.25|scribe_v2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CacheKey::keyText(clip_, c.format, c.suffix), c.text);
    const QString key = CacheKey::forFile(clip_, c.format, c.suffix, c.digits);
    EXPECT_EQ(key, sha256(c.text).left(c.digits));
    EXPECT_EQ(key.size(), c.digits);
  }
}

TEST(CacheKeyParts, KnownDigest) {
  // From an outside SHA-256 tool over the literal text.
  EXPECT_EQ(CacheKey::forParts(
                {QStringLiteral("/a.mov"), QStringLiteral("5"), QStringLiteral("1700000000")}),
            QStringLiteral("920284969d1cb8a5bc7ee6d8a63d589947b79f9fdc852d493e2caee2b17c66d2"));
}

TEST_F(CacheKeyTest, AChangedFileGetsANewKeyButNotWithinTheSameSecond) {
  const QString before = CacheKey::forFile(clip_);
  const QString beforeFine = CacheKey::forFile(clip_, TimeFormat::FractionalSeconds);

  makeFile(clip_, "hello", 1700000000, 750000000);  // same whole second
  EXPECT_EQ(CacheKey::forFile(clip_), before);
  EXPECT_NE(CacheKey::forFile(clip_, TimeFormat::FractionalSeconds), beforeFine);

  makeFile(clip_, "hello", 1700000001, 0);
  EXPECT_NE(CacheKey::forFile(clip_), before);

  makeFile(clip_, "hello!", 1700000000, 250000000);  // same time, new size
  EXPECT_NE(CacheKey::forFile(clip_), before);
}

TEST_F(CacheKeyTest, NanosecondTimesAndMissingFiles) {
  makeFile(clip_, "", 1700000000, 123456789);
  EXPECT_EQ(CacheKey::keyText(clip_, TimeFormat::FractionalSeconds),
            clip_ + "|0|1700000000.1234567");

  const QString gone = dir_.filePath(QStringLiteral("gone.wav"));
  EXPECT_EQ(CacheKey::keyText(gone), gone + "|0|0");
  EXPECT_EQ(CacheKey::keyText(gone, TimeFormat::FractionalSeconds), gone + "|0|0.0");
}

TEST_F(CacheKeyTest, ALinkIsKeyedByItsOwnPathAndItsTargetsStamp) {
  const QString link = dir_.filePath(QStringLiteral("link.mov"));
  ASSERT_TRUE(QFile::link(clip_, link));
  EXPECT_EQ(CacheKey::keyText(link), link + "|5|1700000000");
}

TEST(CacheKeyTime, Formats) {
  struct Case {
    double seconds;
    const char* whole;
    const char* fractional;
  };
  const Case cases[] = {
      {0, "0", "0.0"},
      {1700000000, "1700000000", "1700000000.0"},
      {1700000000.999999, "1700000000", "1700000000.999999"},  // truncated, not rounded
      {0.1, "0", "0.1"},     // shortest, not 0.1000000000000000055…
      {-1.5, "-1", "-1.5"},  // toward zero
      {-0.5, "0", "-0.5"},
      {1e20, "100000000000000000000", "100000000000000000000.0"},  // never an exponent
      {std::nan(""), "0", "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(CacheKey::formatTime(c.seconds, TimeFormat::WholeSeconds), QLatin1String(c.whole));
    EXPECT_EQ(CacheKey::formatTime(c.seconds, TimeFormat::FractionalSeconds),
              QLatin1String(c.fractional));
  }
}

TEST(CacheKeyParts, DigitsAreClampedToTheDigest) {
  EXPECT_EQ(CacheKey::forParts({QStringLiteral("isolate")}, 100).size(), 64);
  EXPECT_EQ(CacheKey::forParts({QStringLiteral("isolate")}, 0).size(), 1);
  EXPECT_EQ(CacheKey::forParts({QStringLiteral("a"), QStringLiteral("b")}),
            sha256(QStringLiteral("a|b")));
}

}  // namespace
