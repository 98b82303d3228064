#pragma once
// Which of many files exist, asked off the main thread with a deadline, so
// that a hung network share or FUSE mount never holds up the window.
//
// The paths are grouped by the mount they lie on (the kernel's mount table,
// Volumes::mountPoints) and each group is tested by one job of a pool of
// its own ("qor.availability"). The awaiting call resumes when every group
// has answered or at the deadline; the paths of groups that had not
// answered by then are reported as unknown, and their mount counts as hung
// until that job returns: later probes answer unknown for it at once
// instead of sending another thread into the same stall.
//
// Thread contract: probe() is awaited on the main thread; the jobs run on
// the pool; the hung set is guarded by its own lock.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace PathProbe {

struct Answer {
  QSet<QString> missing;  // nothing at the path
  QSet<QString> unknown;  // no answer within the deadline
};

QCoro::Task<Answer> probe(QStringList paths, std::chrono::milliseconds deadline);

// The mount a path lies on: the longest mount point that holds it ("/"
// when the table is empty).
QString mountOf(const QString& path, const QSet<QString>& mountPoints);

// The existence test of one path (any thread). Tests replace it with one
// that stalls; an empty function puts the real one back.
void setExistsTest(std::function<bool(const QString&)> test);

// Mounts whose probe outlived its deadline and is still running.
QSet<QString> hungMounts();

}  // namespace PathProbe
