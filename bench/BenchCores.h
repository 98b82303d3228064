#pragma once
// Pinning a benchmark to a few cores and labelling its figures with the
// machine's load: bindCores() binds this thread (and the children it
// starts) to the first `cores` of its allowed cores and gives the previous
// set for restoreCores(); loadAverage() is the one-minute load, 0 when
// /proc cannot say. Header-only, for the benchmarks.

#include <QFile>

#include <sched.h>

namespace BenchCores {

inline cpu_set_t bindCores(int cores) {
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int i = 0; i < CPU_SETSIZE && taken < cores; ++i)
    if (CPU_ISSET(i, &before)) {
      CPU_SET(i, &chosen);
      ++taken;
    }
  sched_setaffinity(0, sizeof chosen, &chosen);
  return before;
}

inline void restoreCores(const cpu_set_t& before) { sched_setaffinity(0, sizeof before, &before); }

inline double loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().split(' ').value(0).toDouble();
}

}  // namespace BenchCores
