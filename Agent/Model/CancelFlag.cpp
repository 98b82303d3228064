#include "Agent/Model/CancelFlag.h"

void CancelFlag::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelled();
}
