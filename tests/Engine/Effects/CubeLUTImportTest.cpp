#include "Engine/Effects/CubeLUT.h"

#include "Platform/AppPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct CubeLUTImportTest : ::testing::Test {
  QTemporaryDir dir;

  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
};

const QByteArray kIdentityRows = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

TEST_F(CubeLUTImportTest, ReadsThreeDimensionalTablesAndRefusesTheRest) {
  const struct {
    const char* name;
    QByteArray text;
    bool ok;
  } cases[] = {
      {"plain", "LUT_3D_SIZE 2\n" + kIdentityRows, true},
      {"title, comments, domain, CRLF",
       "# made by hand\r\nTITLE \"Id\"\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\nLUT_3D_SIZE "
       "2\r\n" +
           kIdentityRows,
       true},
      {"a row short", "LUT_3D_SIZE 2\n" + kIdentityRows.left(kIdentityRows.lastIndexOf("1 1 1")),
       false},
      {"a row too many", "LUT_3D_SIZE 2\n" + kIdentityRows + "0 0 0\n", false},
      {"rows before the size", kIdentityRows + "LUT_3D_SIZE 2\n", false},
      {"a 1-D table", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false},
      {"size out of range", "LUT_3D_SIZE 1\n0 0 0\n", false},
      {"huge size", "LUT_3D_SIZE 100000\n", false},
      {"largest size, in a small file", "LUT_3D_SIZE 223\n" + kIdentityRows, false},
      {"a size whose rows can't fit in the file", "LUT_3D_SIZE 3\n" + kIdentityRows, false},
      {"not a number", "LUT_3D_SIZE 2\n0 0 x\n" + kIdentityRows.mid(6), false},
      {"other domain", "DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + kIdentityRows, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QStringLiteral("case.cube"), c.text);
    if (c.ok) {
      const CubeLUT::LUT lut = CubeLUT::readCube(path);
      EXPECT_EQ(lut.name, QStringLiteral("case"));
      EXPECT_EQ(lut.size, 2);
      ASSERT_EQ(lut.data.size(), 8);
      EXPECT_EQ(lut.data.at(1), QVector3D(1, 0, 0));  // red varies fastest
      EXPECT_FALSE(lut.builtIn);
    } else {
      EXPECT_THROW(CubeLUT::readCube(path), CubeLUT::ReadError);
    }
  }
  EXPECT_THROW(CubeLUT::readCube(dir.filePath(QStringLiteral("missing.cube"))), CubeLUT::ReadError);
}

TEST_F(CubeLUTImportTest, ImportKeepsACopyThatTheNextLaunchRegisters) {
  const QString path = write(QStringLiteral("Dusk.cube"), "LUT_3D_SIZE 2\n" + kIdentityRows);
  const CubeLUT::LUT lut = CubeLUT::importCube(path);
  EXPECT_EQ(lut.name, QStringLiteral("Dusk"));
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Dusk")).has_value());
  const QString copy = CubeLUT::userFolder() + QStringLiteral("/Dusk.cube");
  ASSERT_TRUE(QFileInfo::exists(copy));

  // A broken file beside it is skipped by the launch's registration.
  QFile broken(CubeLUT::userFolder() + QStringLiteral("/Broken.cube"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("LUT_3D_SIZE 2\n0 0 0\n");
  broken.close();
  QFile::remove(path);
  CubeLUT::loadUserLUTs();
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Dusk")).has_value());
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Broken")).has_value());

  // An unreadable file registers nothing.
  const QString bad = write(QStringLiteral("Bad.cube"), "LUT_3D_SIZE 2\n");
  EXPECT_THROW(CubeLUT::importCube(bad), CubeLUT::ReadError);
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Bad")).has_value());
  EXPECT_FALSE(QFileInfo::exists(CubeLUT::userFolder() + QStringLiteral("/Bad.cube")));
}

TEST_F(CubeLUTImportTest, AFileAtTheSizeLimitIsReadInBoundedMemory) {
  // 64 MiB of blank lines: nothing but the read itself to hold.
  const QString blank = dir.filePath(QStringLiteral("blank.cube"));
  {
    QFile f(blank);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray megabyte(1 << 20, '\n');
    for (qint64 n = 0; n < CubeLUT::kMaxCubeBytes; n += megabyte.size()) f.write(megabyte);
  }
  ASSERT_EQ(QFileInfo(blank).size(), CubeLUT::kMaxCubeBytes);
  const std::optional<qint64> before = TestSupport::resetResidentPeak();
  if (!before) GTEST_SKIP() << "this kernel does not let a process reset its peak memory";
  EXPECT_THROW(CubeLUT::readCube(blank), CubeLUT::ReadError);
  const qint64 grown = *TestSupport::residentPeak() - *before;
  EXPECT_LT(grown, 64LL << 20) << "the read held " << (grown >> 20) << " MiB at its peak";
}

TEST_F(CubeLUTImportTest, RowsSplitAcrossReadsParseAsWritten) {
  // A 33-point table of long rows: many rows straddle the reader's pieces.
  QByteArray text = "TITLE \"long rows\"\nLUT_3D_SIZE 33\n";
  for (int i = 0; i < 33 * 33 * 33; ++i)
    text += "0.1234567 " + QByteArray::number(i % 33 / 32.0, 'f', 7) + " 0.7654321  # row\n";
  const QString path = write(QStringLiteral("Long.cube"), text.left(text.size() - 1));
  ASSERT_GT(text.size(), 4 << 16);
  const CubeLUT::LUT lut = CubeLUT::importCube(path);
  ASSERT_EQ(lut.data.size(), 33 * 33 * 33);
  for (int i : {0, 1, 32, 33, 20000, 33 * 33 * 33 - 1})
    EXPECT_EQ(lut.data.at(i), QVector3D(0.1234567f, float(i % 33 / 32.0), 0.7654321f)) << i;
  QFile copy(CubeLUT::userFolder() + QStringLiteral("/Long.cube"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), text.left(text.size() - 1));
}

}  // namespace
