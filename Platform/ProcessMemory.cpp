#include "Platform/ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

namespace ProcessMemory {

std::optional<Resident> parseRollup(QByteArrayView text) {
  std::optional<qint64> rss, anonymous;
  qint64 shmem = 0, privateClean = 0, privateDirty = 0, pss = 0;
  for (const QByteArray& line : text.toByteArray().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    bool ok = false;
    const qint64 kib = parts[1].toLongLong(&ok);
    if (!ok || kib < 0) continue;
    const QByteArray& name = parts[0];
    if (name == "Rss:")
      rss = kib * 1024;
    else if (name == "Anonymous:")
      anonymous = kib * 1024;
    else if (name == "Shmem:")
      shmem = kib * 1024;  // not in every kernel's rollup
    else if (name == "Private_Clean:")
      privateClean = kib * 1024;
    else if (name == "Private_Dirty:")
      privateDirty = kib * 1024;
    else if (name == "Pss:")
      pss = kib * 1024;
  }
  if (!rss || !anonymous) return std::nullopt;
  Resident r;
  r.residentBytes = *rss;
  r.anonymousBytes = *anonymous;
  r.shmemBytes = shmem;
  r.privateBytes = privateClean + privateDirty;
  r.proportionalBytes = pss;
  r.fileBytes = std::max<qint64>(0, *rss - *anonymous - shmem);
  return r;
}

std::optional<Resident> read(qint64 pid) {
  const QString path = pid > 0 ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid)
                               : QStringLiteral("/proc/self/smaps_rollup");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return parseRollup(f.readAll());
}

qint64 freeHeapBytes() { return qint64(mallinfo2().fordblks); }

void releaseFreeHeap() { malloc_trim(0); }

void limitHeapArenas() { mallopt(M_ARENA_MAX, std::clamp(QThread::idealThreadCount(), 2, 4)); }

void keepFreedHeapUpTo(qint64 bytes) {
  if (bytes <= 0) return;
  // Held in a volatile so the allocation and its free are made, not elided.
  void* volatile block = std::malloc(size_t(bytes));
  std::free(block);
}

}  // namespace ProcessMemory
