#pragma once
// The registry of 3-D colour lookup tables that grading refers to by name:
// the built-in tables, generated in memory, and the user's ".cube" files,
// copied into the user LUT folder ("luts" in the data folder) when imported
// and registered again from there at every launch.
//
// Thread contract: the registry is protected by a mutex; every function may
// run on any thread (a drop imports ".cube" files on a pool thread).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <functional>
#include <optional>

class CubeLUT {
 public:
  struct LUT {
    QString name;
    int size = 0;           // points per side
    QList<QVector3D> data;  // size^3 entries, red fastest, then green, then blue
    bool builtIn = false;
  };

  using Transform = std::function<QVector3D(QVector3D)>;

  // Samples `transform` at size^3 points of the unit cube and registers the
  // table as a built-in under `name` (replacing one of the same name).
  static void generate(const QString& name, int size, const Transform& transform);

  // Once per process: "Warm Film", "Teal & Orange" and "Silver", 33 per side.
  // The flag is set before the first table is made.
  static void registerBuiltIns();

  // A ".cube" file that can't be used: not readable, over kMaxCubeBytes,
  // not a 3-D table, or with malformed or missing entries.
  struct ReadError {
    QString reason;
  };
  static constexpr qint64 kMaxCubeBytes = 64LL * 1024 * 1024;
  // Points per side: the largest table whose shortest rows ("0 0 0" and a
  // line break, 6 bytes) fit in kMaxCubeBytes. A size line is also refused
  // when its rows could not fit in the file at hand, before any table is
  // allocated, so a read holds at most the table the file really carries.
  static constexpr int kMaxCubeSize = 223;
  static_assert(qint64(kMaxCubeSize) * kMaxCubeSize * kMaxCubeSize * 6 - 1 <= kMaxCubeBytes &&
                qint64(kMaxCubeSize + 1) * (kMaxCubeSize + 1) * (kMaxCubeSize + 1) * 6 - 1 >
                    kMaxCubeBytes);

  // Reads a ".cube" 3-D table as a stream (TITLE, LUT_3D_SIZE 2...223, DOMAIN_MIN and
  // DOMAIN_MAX of 0 0 0 and 1 1 1, size^3 rows of three numbers, red
  // fastest). The table is named after the file's base name. Throws
  // ReadError; registers nothing.
  static LUT readCube(const QString& path);

  // Reads the file, copies it into the user LUT folder (replacing a file of
  // the same name there), registers it for grading under its name (replacing
  // a table of the same name) and returns it. Throws ReadError when the
  // file can't be read, parsed or copied; then nothing is registered.
  static LUT importCube(const QString& path);

  // The folder imported ".cube" files are kept in: <data>/luts.
  static QString userFolder();

  // Registers every readable ".cube" file of the user LUT folder; files that
  // can't be read are skipped. Reports nothing.
  static void loadUserLUTs();

  static std::optional<LUT> named(const QString& name);
  static QStringList names();  // in registration order
  // How many tables were generated in this process (each generate() call).
  static int generatedCount();
};
