#pragma once
// The registry of 3-D colour lookup tables that grading refers to by name.
// This build registers the built-in tables and keeps them in memory; reading
// the user's ".cube" files is not built yet (loadUserLUTs registers none).
// Main thread only.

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

  // Registers the ".cube" files of the user's LUT folder. Not built yet:
  // registers none.
  static void loadUserLUTs();

  static std::optional<LUT> named(const QString& name);
  static QStringList names();  // in registration order
  // How many tables were generated in this process (each generate() call).
  static int generatedCount();
};
