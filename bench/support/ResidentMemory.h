#pragma once
// The resident memory of this process, for the memory figures of
// benchmarks. Heap counters (mallinfo2's uordblks) leave out the blocks
// glibc maps on their own (from 128 KiB at first, a threshold that moves
// once such a block is freed), which is where a large document's lists
// live: they saw 0.8 MB for a history that holds about 28 MB. Resident pages
// count both.
//
// Take trimmedResidentBytes() before and after the work: it first hands
// freed heap pages back to the system (malloc_trim), so what stays resident
// is in use. Code, stacks and Qt's own state are on both sides of the
// difference.

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace ResidentMemory {

// Resident bytes of the process (/proc/self/statm), 0 when unreadable.
inline size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

inline size_t trimmedResidentBytes() {
  malloc_trim(0);
  return residentBytes();
}

// The peak resident bytes since the last resetPeak() (VmHWM of
// /proc/self/status), 0 when unreadable.
inline size_t peakResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  unsigned long kb = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f))
    found = std::sscanf(line, "VmHWM: %lu kB", &kb) == 1;
  std::fclose(f);
  return found ? size_t(kb) * 1024 : 0;
}

// Starts a new peak from the pages resident now (Linux 4.0 and later).
inline void resetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace ResidentMemory
