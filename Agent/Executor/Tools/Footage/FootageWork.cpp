#include "Agent/Executor/Tools/Footage/FootageWork.h"

#include <QCoreApplication>
#include <QThread>

namespace FootageWork {

// Never destroyed: the post routine empties it before the statics its work
// reads are torn down.
QThreadPool& pool() {
  static QThreadPool* made = [] {
    auto* p = new QThreadPool;
    p->setObjectName(QStringLiteral("qor.footageSearch"));
    p->setMaxThreadCount(2);
    p->setThreadPriority(QThread::LowPriority);
    qAddPostRoutine([] {
      pool().clear();
      pool().waitForDone();
    });
    return p;
  }();
  return *made;
}

}  // namespace FootageWork
