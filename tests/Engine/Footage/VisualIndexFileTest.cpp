// The picture index's sampling plans and its ".kvix" sidecar bytes.

#include "Engine/Footage/VisualIndexFile.h"
#include "Engine/Footage/VisualIndexPlan.h"

#include <gtest/gtest.h>
#include <QtEndian>

#include <cmath>

namespace {

VisualFileIndex rowsOf(int n) {
  VisualFileIndex index;
  index.interval = 0.5f;
  index.duration = 10.25f;
  for (int i = 0; i < n; ++i) {
    index.times.push_back(0.2f + 0.5f * float(i));
    for (int k = 0; k < VisualFileIndex::kDimension; ++k)
      index.vectors.push_back(std::sin(float(i * 1000 + k)) * 0.25f);
  }
  return index;
}

void setWord(QByteArray& bytes, int offset, quint32 value) {
  qToLittleEndian(value, bytes.data() + offset);
}

TEST(VisualIndexPlan, SamplesGrowWithTheLength) {
  struct Case {
    const char* name;
    double seconds;
    double interval;
    qsizetype rows;
    double first;
    double last;
  };
  const Case cases[] = {
      {"one minute", 60, 0.5, 120, 0.2, 59.7},
      {"shorter than the first time", 0.3, 0.5, 1, 0.15, 0.15},
      {"two hundred seconds", 200, 0.5, 400, 0.2, 199.7},
      {"forty minutes", 2400, 3.0, 800, 0.2, 2397.2},
      {"an hour and a half", 5400, 3.0, 1800, 0.2, 5397.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VisualIndexPlan::Plan p = VisualIndexPlan::plan(c.seconds);
    EXPECT_DOUBLE_EQ(p.interval, c.interval);
    ASSERT_EQ(p.times.size(), c.rows);
    EXPECT_NEAR(p.times.first(), c.first, 1e-9);
    EXPECT_NEAR(p.times.last(), c.last, 1e-6);
    EXPECT_LT(p.times.last(), c.seconds);
  }
  // Nothing lies before the end: the single time 0.
  EXPECT_EQ(VisualIndexPlan::plan(0).times, QList<double>{0});
}

TEST(VisualIndexFile, RoundTripsThroughHalfPrecision) {
  const VisualFileIndex index = rowsOf(3);
  const QByteArray bytes = VisualIndexFile::encode(index);
  ASSERT_EQ(bytes.size(), 24 + 1540 * 3);
  EXPECT_EQ(bytes.left(4), QByteArray("KVIX"));
  const VisualIndexFile::Decoded d = VisualIndexFile::decode(bytes);
  ASSERT_EQ(d.kind, VisualIndexFile::Decoded::Kind::index);
  EXPECT_EQ(d.index.times, index.times);
  EXPECT_EQ(d.index.interval, 0.5f);
  EXPECT_EQ(d.index.duration, 10.25f);
  ASSERT_EQ(d.index.vectors.size(), index.vectors.size());
  for (size_t i = 0; i < index.vectors.size(); ++i)
    ASSERT_NEAR(d.index.vectors[i], index.vectors[i], 1.0 / 4096) << i;
  // Half precision rounds to nearest: 1/3 is stored as 0.33325195.
  VisualFileIndex third = rowsOf(1);
  third.vectors[0] = 1.0f / 3;
  EXPECT_EQ(VisualIndexFile::decode(VisualIndexFile::encode(third)).index.vectors[0], 0.33325195f);
}

TEST(VisualIndexFile, ReadsOnlyCompleteFilesOfItsOwnFormat) {
  const QByteArray good = VisualIndexFile::encode(rowsOf(3));
  struct Case {
    const char* name;
    QByteArray bytes;
    VisualIndexFile::Decoded::Kind kind;
  };
  QByteArray version2 = good, dimension512 = good, magic = good, huge = good.left(100);
  setWord(version2, 4, 2);
  setWord(dimension512, 8, 512);
  magic[0] = 'X';
  setWord(huge, 12, 0xFFFFFFFFu);  // a count of 2^32 − 1 in a file of 100 bytes
  QByteArray nearWrap = good;
  setWord(nearWrap, 12, 211959425u);  // 24 + 1540 × this is 28 in 32 bits
  // Numbers that are not finite: an infinite first time, a NaN duration and
  // a NaN half-precision value (0x7E00) first in the second row.
  QByteArray infiniteTime = good, nanDuration = good, nanValue = good;
  setWord(infiniteTime, 24, 0x7F800000u);
  setWord(nanDuration, 20, 0x7FC00000u);
  nanValue[24 + 4 * 3 + 2 * 768] = '\x00';
  nanValue[24 + 4 * 3 + 2 * 768 + 1] = '\x7E';
  const QByteArray empty = VisualIndexFile::encode(VisualFileIndex{});
  const Case cases[] = {
      {"complete", good, VisualIndexFile::Decoded::Kind::index},
      {"one byte short", good.left(good.size() - 1), VisualIndexFile::Decoded::Kind::damaged},
      {"bytes beyond the end are ignored", good + QByteArray("tail"),
       VisualIndexFile::Decoded::Kind::index},
      {"version 2", version2, VisualIndexFile::Decoded::Kind::damaged},
      {"dimension 512", dimension512, VisualIndexFile::Decoded::Kind::damaged},
      {"another magic", magic, VisualIndexFile::Decoded::Kind::damaged},
      {"shorter than a header", good.left(23), VisualIndexFile::Decoded::Kind::damaged},
      {"a count near 2^32", huge, VisualIndexFile::Decoded::Kind::damaged},
      {"a count whose length wraps in 32 bits", nearWrap, VisualIndexFile::Decoded::Kind::damaged},
      {"no frames", empty, VisualIndexFile::Decoded::Kind::empty},
      {"an infinite time", infiniteTime, VisualIndexFile::Decoded::Kind::damaged},
      {"a duration that is no number", nanDuration, VisualIndexFile::Decoded::Kind::damaged},
      {"a value that is no number", nanValue, VisualIndexFile::Decoded::Kind::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VisualIndexFile::Decoded d = VisualIndexFile::decode(c.bytes);
    EXPECT_EQ(d.kind, c.kind);
    if (c.kind == VisualIndexFile::Decoded::Kind::index) EXPECT_EQ(d.index.count(), 3);
  }
  EXPECT_EQ(empty.size(), 24);
}

}  // namespace
