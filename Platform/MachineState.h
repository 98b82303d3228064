#pragma once
// How hot the machine runs and whether it saves power, for background work
// that eases off.
//
// Thermal state, from the kernel's thermal zones (/sys/class/thermal/
// thermal_zone*/temp and trip_point_*_{type,temp}, millidegrees Celsius):
//   critical  a zone at or above its critical trip point;
//   serious   a zone within 5 °C of its first passive or hot trip point;
//   nominal   otherwise, and whenever nothing can be read.
// Low-power mode: power-profiles-daemon's active profile is "power-saver",
// or UPower says the machine runs on battery; false when neither service
// answers (both on the system bus, each asked with a short timeout).
//
// Thread contract: plain functions, any thread; the system readers cache
// their answer for a few seconds.

#include <QString>

#include <functional>
#include <optional>

namespace MachineState {

enum class Thermal { nominal, serious, critical };

inline constexpr int kSeriousMarginMilli = 5000;

// The state of the zones below `root` (a folder like /sys/class/thermal).
Thermal thermalState(const QString& root);

// Whether the two services' answers mean low-power mode; an unanswered
// question counts for nothing.
bool isLowPower(const std::optional<QString>& activeProfile, std::optional<bool> onBattery);

struct Readers {
  std::function<Thermal()> thermal;
  std::function<bool()> lowPower;
};
// The system's: /sys/class/thermal and the system bus.
Readers systemReaders();

}  // namespace MachineState
