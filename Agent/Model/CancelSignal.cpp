#include "Agent/Model/CancelSignal.h"

void CancelSignal::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  emit cancelled();
}
