#include "Platform/SystemMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace SystemMemory {
namespace {

// Listeners of the pressure watch; never destroyed, since the watch thread
// may still read them while the process exits.
struct Watch {
  std::mutex lock;  // listeners
  std::vector<std::function<void(bool)>> listeners;
};
Watch& watch() {
  static auto* w = new Watch;
  return *w;
}

void poll() {
  bool last = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::optional<Reading> r = read();
    if (!r) return;
    const bool pressed = underPressure(*r);
    if (pressed == last) continue;
    last = pressed;
    std::vector<std::function<void(bool)>> listeners;
    {
      std::lock_guard g(watch().lock);
      listeners = watch().listeners;
    }
    for (const auto& f : listeners) f(pressed);
  }
}

}  // namespace

qint64 physicalBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? qint64(pages) * qint64(pageSize) : 0;
}

std::optional<Reading> parseMeminfo(QByteArrayView text) {
  // Lines read "MemTotal:       16303660 kB".
  qint64 total = -1, available = -1;
  for (const QByteArray& line : text.toByteArray().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    bool ok = false;
    const qint64 kib = parts[1].toLongLong(&ok);
    if (!ok) continue;
    if (parts[0] == "MemTotal:") total = kib;
    if (parts[0] == "MemAvailable:") available = kib;
  }
  if (total <= 0 || available < 0) return std::nullopt;
  return Reading{total * 1024, available * 1024};
}

std::optional<Reading> read() {
  QFile f(QStringLiteral("/proc/meminfo"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return parseMeminfo(f.readAll());
}

bool underPressure(const Reading& reading) {
  return double(reading.availableBytes) < 0.10 * double(reading.totalBytes);
}

void watchPressure(std::function<void(bool)> onChange) {
  {
    std::lock_guard g(watch().lock);
    watch().listeners.push_back(std::move(onChange));
  }
  static std::once_flag once;
  std::call_once(once, [] { std::thread(&poll).detach(); });
}

}  // namespace SystemMemory
