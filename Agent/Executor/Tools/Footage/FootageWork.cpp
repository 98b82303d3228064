#include "Agent/Executor/Tools/Footage/FootageWork.h"

namespace FootageWork {

WorkerPool& pool() {
  static WorkerPool& made = Workers::named(QStringLiteral("qor.footageSearch"), 2);
  return made;
}

}  // namespace FootageWork
