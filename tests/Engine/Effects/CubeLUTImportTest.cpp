#include "Engine/Effects/CubeLUT.h"

#include "Platform/AppPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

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

std::array<float, 4> entry(const CubeLUT::LUT& lut, int i) {
  return {lut.data.at(i * 4), lut.data.at(i * 4 + 1), lut.data.at(i * 4 + 2),
          lut.data.at(i * 4 + 3)};
}

// Every way a ".cube" text parses or is refused, with the refusal's text.
TEST_F(CubeLUTImportTest, ParsesTextsAndNamesEachRefusal) {
  QByteArray size33 = "LUT_3D_SIZE 33\n";
  for (int i = 0; i < 35000; ++i) size33 += "0.5 0.5 0.5\n";
  const struct {
    const char* name;
    QByteArray text;
    const char* error;  // null: parses
  } cases[] = {
      {"size 2, eight samples", "LUT_3D_SIZE 2\n" + kIdentityRows, nullptr},
      {"comments and blank lines between samples, CRLF",
       "# made by hand\r\nTITLE \"Id\"\r\nLUT_3D_SIZE 2\r\n\r\n" + kIdentityRows.left(24) +
           "# half way\n\n" + kIdentityRows.mid(24),
       nullptr},
      {"other line breaks (VT, FF, CR, U+2028)",
       "LUT_3D_SIZE 2\v0 0 0\f1 0 0\r0 1 0\xE2\x80\xA8" + kIdentityRows.mid(18), nullptr},
      {"samples before the size", kIdentityRows + "LUT_3D_SIZE 2\n", nullptr},
      {"surplus samples are ignored", "LUT_3D_SIZE 2\n" + kIdentityRows + "0.5 0.5 0.5\n", nullptr},
      {"four numbers give three; two give none",
       "LUT_3D_SIZE 2\n0 0 0 9\n0.3 0.3\n" + kIdentityRows.mid(6), nullptr},
      {"an input-range line falls through as too short",
       "LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + kIdentityRows, nullptr},
      {"a commented size line", "#LUT_3D_SIZE 2\n" + kIdentityRows,
       "Invalid LUT: missing LUT_3D_SIZE"},
      {"a tab after the keyword", "LUT_3D_SIZE\t2\n" + kIdentityRows,
       "Invalid LUT: missing LUT_3D_SIZE"},
      {"tab-separated samples", "LUT_3D_SIZE 2\n0\t0\t0\n1\t0\t0\n",
       "Invalid LUT: expected 8 entries, got 0"},
      {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", "Invalid LUT: missing LUT_3D_SIZE"},
      {"no lines at all", "", "Invalid LUT: missing LUT_3D_SIZE"},
      {"a sample short", "LUT_3D_SIZE 2\n" + kIdentityRows.left(42),
       "Invalid LUT: expected 8 entries, got 7"},
      {"35,000 of 35,937", size33, "Invalid LUT: expected 35937 entries, got 35000"},
      {"a 1-D size, even beside a 3-D one", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n" + kIdentityRows,
       "Invalid LUT: 1D LUTs are not supported"},
      {"the largest countable size", "LUT_3D_SIZE 223\n" + kIdentityRows,
       "Invalid LUT: expected 11089567 entries, got 8"},
      {"a size beyond counting", "LUT_3D_SIZE 99999999999\n" + kIdentityRows,
       "Invalid LUT: LUT_3D_SIZE 99999999999 is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      const CubeLUT::LUT lut = CubeLUT::parse(c.text, QStringLiteral("case"));
      EXPECT_EQ(lut.name, QStringLiteral("case"));
      EXPECT_EQ(lut.size, 2);
      ASSERT_EQ(lut.data.size(), 32);
      EXPECT_EQ(entry(lut, 0), (std::array<float, 4>{0, 0, 0, 1}));
      EXPECT_EQ(entry(lut, 1), (std::array<float, 4>{1, 0, 0, 1}));  // red varies fastest
      EXPECT_EQ(entry(lut, 7), (std::array<float, 4>{1, 1, 1, 1}));
      EXPECT_FALSE(lut.builtIn);
      continue;
    }
    try {
      CubeLUT::parse(c.text, QStringLiteral("refused"));
      ADD_FAILURE() << "parsed";
    } catch (const QorError& e) {
      EXPECT_EQ(e.kind, QorError::Kind::invalidLUT);
      EXPECT_EQ(e.errorDescription(), QLatin1String(c.error));
    }
  }
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("refused")));
}

TEST_F(CubeLUTImportTest, ScalesSamplesFromTheDomainAndNamesTheTable) {
  const auto first = [](const QByteArray& header, const char* row) {
    QByteArray text = header + "LUT_3D_SIZE 2\n" + row + "\n" + kIdentityRows.mid(6);
    const CubeLUT::LUT lut = CubeLUT::parse(text, QStringLiteral("domain"));
    return entry(lut, 0);
  };
  EXPECT_EQ(first("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 4 4 4\n", "2.0 6 -1"),
            (std::array<float, 4>{0.5f, 1, 0, 1}));
  // A minimum of 1 without a maximum: span 0, taken as 1.
  EXPECT_EQ(first("DOMAIN_MIN 1 1 1\n", "1.25 0.5 2.5"), (std::array<float, 4>{0.25f, 0, 1, 1}));
  // Fewer domain numbers than channels: the rest keep 0 and 1.
  EXPECT_EQ(first("DOMAIN_MAX 2\n", "1 0.5 0.5"), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));

  const QByteArray titled = "TITLE \"Night\"\nLUT_3D_SIZE 2\n" + kIdentityRows;
  EXPECT_EQ(CubeLUT::parse(titled, QStringLiteral("Film")).name, QStringLiteral("Film"));
  EXPECT_EQ(CubeLUT::parse(titled, QString()).name, QStringLiteral("Night"));
  EXPECT_EQ(CubeLUT::parse("LUT_3D_SIZE 2\n" + kIdentityRows, QString()).name,
            QStringLiteral("Imported LUT"));
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Night")));
}

TEST_F(CubeLUTImportTest, BuiltInLooksFollowTheirCurvesAndRegisterOnce) {
  CubeLUT::registerBuiltIns();
  const int generated = CubeLUT::generatedCount();
  CubeLUT::registerBuiltIns();
  EXPECT_EQ(CubeLUT::generatedCount(), generated);

  const auto silver = CubeLUT::named(QStringLiteral("Silver"));
  ASSERT_TRUE(silver);
  ASSERT_EQ(silver->size, 33);
  ASSERT_EQ(silver->data.size(), 33 * 33 * 33 * 4);
  const auto near = [](std::array<float, 4> got, std::array<float, 3> want) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-5) << "channel " << c;
    EXPECT_EQ(got[3], 1.0f);
  };
  near(entry(*silver, 0), {0.042f, 0.034f, 0.02f});
  near(entry(*silver, 33 * 33 * 33 - 1), {0.982f, 0.974f, 0.96f});
  const auto warm = CubeLUT::named(QStringLiteral("Warm Film"));
  ASSERT_TRUE(warm);
  near(entry(*warm, 16 + 16 * 33 + 16 * 33 * 33), {0.535f, 0.508f, 0.47f});
  const auto teal = CubeLUT::named(QStringLiteral("Teal & Orange"));
  ASSERT_TRUE(teal);
  near(entry(*teal, 0), {0, 0.01f, 0.07f});  // shadows toward teal
  near(entry(*teal, 33 * 33 * 33 - 1), {1, 1, 0.95f});
}

TEST_F(CubeLUTImportTest, ImportKeepsACopyThatTheNextLaunchRegisters) {
  const QString path = write(QStringLiteral("Dusk.cube"), "LUT_3D_SIZE 2\n" + kIdentityRows);
  const CubeLUT::LUT lut = CubeLUT::importCube(path);
  EXPECT_EQ(lut.name, QStringLiteral("Dusk"));
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Dusk")).has_value());
  const QString copy = CubeLUT::userFolder() + QStringLiteral("/Dusk.cube");
  ASSERT_TRUE(QFileInfo::exists(copy));

  // The same file again, and the copy itself: no second copy.
  EXPECT_EQ(CubeLUT::importCube(path).name, QStringLiteral("Dusk"));
  EXPECT_EQ(CubeLUT::importCube(copy).name, QStringLiteral("Dusk"));
  EXPECT_FALSE(QFileInfo::exists(CubeLUT::userFolder() + QStringLiteral("/Dusk 2.cube")));

  // A broken file beside it is skipped by the launch's registration.
  QFile broken(CubeLUT::userFolder() + QStringLiteral("/Broken.cube"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("LUT_3D_SIZE 2\n0 0 0\n");
  broken.close();
  QFile::remove(path);
  CubeLUT::loadUserLUTs();
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Dusk")).has_value());
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Broken")).has_value());

  // A file that does not parse registers and copies nothing.
  const QString bad = write(QStringLiteral("Bad.cube"), "LUT_3D_SIZE 2\n");
  EXPECT_THROW(CubeLUT::importCube(bad), QorError);
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Bad")).has_value());
  EXPECT_FALSE(QFileInfo::exists(CubeLUT::userFolder() + QStringLiteral("/Bad.cube")));
}

TEST_F(CubeLUTImportTest, ImportNeverReplacesAnotherFileOrABuiltInLook) {
  CubeLUT::registerBuiltIns();
  QDir().mkpath(dir.filePath(QStringLiteral("a")));
  QDir().mkpath(dir.filePath(QStringLiteral("b")));
  const QByteArray inverse =
      "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
  const QString first = write(QStringLiteral("a/Dawn.cube"), "LUT_3D_SIZE 2\n" + kIdentityRows);
  const QString second = write(QStringLiteral("b/Dawn.cube"), inverse);
  EXPECT_EQ(CubeLUT::importCube(first).name, QStringLiteral("Dawn"));
  const CubeLUT::LUT other = CubeLUT::importCube(second);
  EXPECT_EQ(other.name, QStringLiteral("Dawn 2"));
  QFile kept(CubeLUT::userFolder() + QStringLiteral("/Dawn.cube"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "LUT_3D_SIZE 2\n" + kIdentityRows);
  EXPECT_TRUE(QFileInfo::exists(CubeLUT::userFolder() + QStringLiteral("/Dawn 2.cube")));
  EXPECT_EQ(entry(*CubeLUT::named(QStringLiteral("Dawn")), 0), (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(entry(*CubeLUT::named(QStringLiteral("Dawn 2")), 0),
            (std::array<float, 4>{1, 1, 1, 1}));

  // A user file named after a built-in look sits beside the look.
  const QString silver = write(QStringLiteral("Silver.cube"), inverse);
  const CubeLUT::LUT user = CubeLUT::importCube(silver);
  EXPECT_EQ(user.name, QStringLiteral("Silver (user)"));
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Silver"))->builtIn);
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Silver (user)"))->builtIn);
  CubeLUT::loadUserLUTs();
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Silver"))->builtIn);
}

TEST_F(CubeLUTImportTest, ACopyThatCannotBeWrittenIsReported) {
  const QString path = write(QStringLiteral("Blocked.cube"), "LUT_3D_SIZE 2\n" + kIdentityRows);
  // The LUT folder's place is taken by a file, so no copy can be made there.
  const QString folder = CubeLUT::userFolder();
  QDir(folder).removeRecursively();
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  try {
    CubeLUT::importCube(path);
    ADD_FAILURE() << "imported without a copy";
  } catch (const QorError& e) {
    EXPECT_FALSE(e.errorDescription().isEmpty());
  }
  EXPECT_FALSE(CubeLUT::named(QStringLiteral("Blocked")));
  QFile::remove(folder);
  QDir().mkpath(folder);
}

TEST_F(CubeLUTImportTest, ErrorsDescribeThemselves) {
  EXPECT_EQ(QorError::invalidLUT(QStringLiteral("x")).errorDescription(), "Invalid LUT: x");
  EXPECT_EQ(QorError::exportFailed(QStringLiteral("x")).errorDescription(), "Export failed: x");
  EXPECT_EQ(QorError::captureFailed(QStringLiteral("x")).errorDescription(), "Capture failed: x");
  EXPECT_FALSE(QorError::readFailed(QString()).errorDescription().isEmpty());
  const QString notText =
      write(QStringLiteral("Latin.cube"), "TITLE \"caf\xE9\"\nLUT_3D_SIZE 2\n" + kIdentityRows);
  try {
    CubeLUT::readCube(notText);
    ADD_FAILURE() << "read text that is not UTF-8";
  } catch (const QorError& e) {
    EXPECT_EQ(e.kind, QorError::Kind::readFailed);
  }
  try {
    CubeLUT::readCube(dir.filePath(QStringLiteral("missing.cube")));
    ADD_FAILURE() << "read a missing file";
  } catch (const QorError& e) {
    EXPECT_EQ(e.kind, QorError::Kind::readFailed);
  }
}

TEST_F(CubeLUTImportTest, AFileAtTheSizeLimitIsReadInBoundedMemory) {
  if (TestSupport::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's quarantine keeps every freed piece of the read resident";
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
  EXPECT_THROW(CubeLUT::readCube(blank), QorError);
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
  ASSERT_EQ(lut.data.size(), 33 * 33 * 33 * 4);
  for (int i : {0, 1, 32, 33, 20000, 33 * 33 * 33 - 1})
    EXPECT_EQ(entry(lut, i),
              (std::array<float, 4>{0.1234567f, float(i % 33 / 32.0), 0.7654321f, 1}))
        << i;
  QFile copy(CubeLUT::userFolder() + QStringLiteral("/Long.cube"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), text.left(text.size() - 1));
}

}  // namespace
