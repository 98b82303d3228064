#pragma once
// The registry of 3-D colour lookup tables that grading refers to by name:
// the built-in looks, generated in memory, and the user's ".cube" files,
// copied into the user LUT folder ("luts" in the data folder) when imported
// and registered again from there at every launch.
//
// Table layout (shared with every colour cube of the grade): size^3 entries
// of four floats (red, green, blue, alpha 1), red index fastest, then green,
// then blue; every component in 0...1.
//
// Thread contract: every function may run on any thread. Lookups read an
// immutable snapshot of the registry, replaced whole on every change, so a
// render thread never waits for an import: files are read and parsed
// before the snapshot is swapped.

#include "Platform/QorError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class CubeLUT {
 public:
  struct LUT {
    QString name;
    int size = 0;       // points per side
    QList<float> data;  // size^3 × (r, g, b, 1)
    bool builtIn = false;
  };

  using RGB = std::array<float, 3>;
  using Transform = std::function<RGB(RGB)>;

  // The three looks registerBuiltIns() makes, in that order.
  static const QStringList& builtInNames();

  // Samples `transform` at size^3 points of the unit cube (outputs limited
  // to 0...1) and registers the table as a built-in under `name`, replacing
  // one of the same name.
  static void generate(const QString& name, int size, const Transform& transform);

  // Once per process: "Warm Film", "Teal & Orange" and "Silver", 33 per side.
  // The flag is set before the first table is made.
  static void registerBuiltIns();

  // Refusals: QorError, invalidLUT with the reader's reason, or readFailed
  // with the file system's text.
  using ReadError = QorError;
  static constexpr qint64 kMaxCubeBytes = 64LL * 1024 * 1024;
  // Points per side: the largest table whose shortest rows ("0 0 0" and a
  // line break, 6 bytes) fit in kMaxCubeBytes; a larger size can only fail
  // with too few entries.
  static constexpr int kMaxCubeSize = 223;
  static_assert(qint64(kMaxCubeSize) * kMaxCubeSize * kMaxCubeSize * 6 - 1 <= kMaxCubeBytes &&
                qint64(kMaxCubeSize + 1) * (kMaxCubeSize + 1) * (kMaxCubeSize + 1) * 6 - 1 >
                    kMaxCubeBytes);

  // Reads ".cube" text: TITLE, LUT_3D_SIZE, DOMAIN_MIN and DOMAIN_MAX
  // (samples are scaled from the domain to 0...1 and limited there), then
  // size^3 rows of three numbers, red fastest; other lines are skipped,
  // surplus rows ignored. Named `fallbackName`, else the title, else
  // "Imported LUT". Registers the table and returns it; throws
  // QorError::invalidLUT ("missing LUT_3D_SIZE", "expected N entries, got
  // M", "1D LUTs are not supported").
  static LUT parse(const QByteArray& text, const QString& fallbackName);

  // Reads the file as a stream (at most kMaxCubeBytes), named after its base
  // name. Registers nothing; throws QorError.
  static LUT readCube(const QString& path);

  // Reads the file and keeps a copy in the user LUT folder under its own
  // file name. A different file already holding that name is never
  // replaced: the copy takes the first free "<name> 2", "<name> 3", ...
  // instead, and the table is named after the copy. A file already in the
  // folder, or a copy of identical content, is not copied again. Registers
  // the table and returns it. Throws QorError when the file can't be read or
  // parsed, or the copy can't be written; then nothing is registered.
  static LUT importCube(const QString& path);

  // The folder imported ".cube" files are kept in: <data>/luts.
  static QString userFolder();

  // Registers every readable ".cube" file of the user LUT folder; files that
  // can't be read are skipped. Reports nothing.
  static void loadUserLUTs();

  // A user table named after a built-in look registers as "<name> (user)",
  // beside the look rather than in its place.
  static QString userName(const QString& name);

  static std::optional<LUT> named(const QString& name);
  static QStringList names();  // in registration order
  // How many tables were generated in this process (each generate() call).
  static int generatedCount();
};
