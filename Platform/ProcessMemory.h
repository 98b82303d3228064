#pragma once
// This process's memory: what it holds resident, split into anonymous pages
// (heap, stacks, copied library data) and file-backed pages (library code
// and read-only data, mapped files), and a way to hand the heap's free
// pages back to the system.
//
// Thread contract: every function may be called from any thread.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace ProcessMemory {

struct Resident {
  qint64 residentBytes = 0;      // "Rss"
  qint64 anonymousBytes = 0;     // "Anonymous"
  qint64 fileBytes = 0;          // resident less anonymous and shared memory
  qint64 shmemBytes = 0;         // "Shmem" where the kernel gives it (memfd, SysV)
  qint64 privateBytes = 0;       // "Private_Clean" + "Private_Dirty": mapped by no other process
  qint64 proportionalBytes = 0;  // "Pss": shared pages divided among their processes
  bool operator==(const Resident&) const = default;
};

// The figures of a smaps_rollup text (lines such as "Rss:  1234 kB");
// nothing when "Rss" or "Anonymous" is missing.
std::optional<Resident> parseRollup(QByteArrayView text);

// The figures of process `pid` (0: this process); nothing when its
// smaps_rollup cannot be read.
std::optional<Resident> read(qint64 pid = 0);

// Bytes the heap holds free in its arenas (glibc's mallinfo2: fordblks),
// which a release may hand back.
qint64 freeHeapBytes();

// Returns the heap's free pages to the system (glibc's malloc_trim over
// every arena). Blocks allocation in the arena being trimmed for its
// duration: a few milliseconds for a heap of some hundred megabytes.
void releaseFreeHeap();

// Caps the heap's arenas at the cores this process may use, two to four
// (glibc makes up to eight per core: each thread that meets a busy arena
// takes a new one, and a freed page stays in the arena it came from, so
// the decoder and loader threads of an opened project left hundreds of
// megabytes spread over dozens of arenas). Call first in main(), before
// any thread starts.
void limitHeapArenas();

// Lets a thread's heap keep up to twice `bytes` freed at its top, rather
// than handing each freed stretch back to the system as soon as it passes
// glibc's start-up limit (128 KiB) and faulting it in again on the next
// allocation. It uses glibc's own rule: freeing a mapped block raises the
// limit to that block's size (never lowers it; at most 32 MiB), as any
// larger free in the process would. The block is never touched, so it costs
// no resident memory. For threads that repeat a working set of some
// megabytes, such as decoders opened and closed file after file.
void keepFreedHeapUpTo(qint64 bytes);

}  // namespace ProcessMemory
