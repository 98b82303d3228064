#pragma once
// The machine's memory as the kernel reports it: the physical size, the
// current figures of /proc/meminfo, and a watch that turns them into
// pressure events (Linux has no event source for that to listen to).

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace SystemMemory {

struct Reading {
  qint64 totalBytes = 0;      // "MemTotal"
  qint64 availableBytes = 0;  // "MemAvailable": what can be had without swapping
  bool operator==(const Reading&) const = default;
};

// Installed physical memory in bytes (0 when unknown).
qint64 physicalBytes();

// The figures of a /proc/meminfo text; nullopt when either line is missing
// or the total is not positive.
std::optional<Reading> parseMeminfo(QByteArrayView text);

// The current figures; nullopt when /proc/meminfo cannot be read.
std::optional<Reading> read();

// Under pressure: less than 10 % of the memory is available.
bool underPressure(const Reading& reading);

// Calls `onChange(true)` when the machine comes under pressure and
// `onChange(false)` when it leaves it, from one polling thread shared by
// every listener (the figures are read every 2 s). The thread is never
// joined; it ends, quietly, if /proc/meminfo cannot be read. Listeners stay
// for the life of the process and must be thread-safe.
void watchPressure(std::function<void(bool underPressure)> onChange);

}  // namespace SystemMemory
