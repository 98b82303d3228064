// The thermal state read from a tree laid out as /sys/class/thermal, and
// what the power services' answers mean.

#include "Platform/MachineState.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Trip {
  const char* type;
  qint64 milli;
};
struct Zone {
  const char* temp;  // as the file holds it; null: no temp file
  std::vector<Trip> trips;
};

void writeZoneFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text + "\n");
}

QString thermalTree(const QTemporaryDir& dir, const std::vector<Zone>& zones) {
  const QString root = dir.filePath("thermal");
  QDir().mkpath(root);
  QDir().mkpath(root + "/cooling_device0");  // not a zone
  for (size_t i = 0; i < zones.size(); ++i) {
    const QString zone = root + QStringLiteral("/thermal_zone%1").arg(i);
    QDir().mkpath(zone);
    if (zones[i].temp) writeZoneFile(zone + "/temp", zones[i].temp);
    for (size_t k = 0; k < zones[i].trips.size(); ++k) {
      writeZoneFile(zone + QStringLiteral("/trip_point_%1_type").arg(k), zones[i].trips[k].type);
      writeZoneFile(zone + QStringLiteral("/trip_point_%1_temp").arg(k),
                    QByteArray::number(zones[i].trips[k].milli));
    }
  }
  return root;
}

TEST(MachineState, ThermalStateFromTheZonesTripPoints) {
  using T = MachineState::Thermal;
  struct Case {
    const char* name;
    std::vector<Zone> zones;
    T expected;
  };
  const Case cases[] = {
      {"cool", {{"50000", {{"passive", 90000}, {"critical", 105000}}}}, T::nominal},
      {"5 °C below passive", {{"85000", {{"passive", 90000}, {"critical", 105000}}}}, T::serious},
      {"just over 5 °C below", {{"84999", {{"passive", 90000}}}}, T::nominal},
      {"near hot", {{"96000", {{"active", 60000}, {"hot", 100000}}}}, T::serious},
      // Only the first passive or hot point counts, not a later lower one.
      {"first warning point", {{"80000", {{"hot", 100000}, {"passive", 82000}}}}, T::nominal},
      {"near an active point only", {{"59000", {{"active", 60000}}}}, T::nominal},
      {"at critical", {{"105000", {{"passive", 90000}, {"critical", 105000}}}}, T::critical},
      {"a disabled trip point", {{"50000", {{"passive", 0}, {"critical", 105000}}}}, T::nominal},
      {"the worst zone wins",
       {{"40000", {{"passive", 90000}}}, {"88000", {{"passive", 90000}}}},
       T::serious},
      {"unreadable temperature",
       {{"n/a", {{"passive", 90000}}}, {nullptr, {{"hot", 1}}}},
       T::nominal},
      {"no zones", {}, T::nominal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    EXPECT_EQ(MachineState::thermalState(thermalTree(dir, c.zones)), c.expected);
  }
  EXPECT_EQ(MachineState::thermalState("/nonexistent/thermal"), T::nominal);
}

TEST(MachineState, LowPowerFromEitherService) {
  EXPECT_TRUE(MachineState::isLowPower(QString("power-saver"), false));
  EXPECT_TRUE(MachineState::isLowPower(QString("balanced"), true));
  EXPECT_TRUE(MachineState::isLowPower(std::nullopt, true));
  EXPECT_FALSE(MachineState::isLowPower(QString("performance"), false));
  EXPECT_FALSE(MachineState::isLowPower(std::nullopt, std::nullopt));
}

}  // namespace
