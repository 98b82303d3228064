#pragma once
// The cached blank base movie that fills gaps. Not built yet: pregenerate()
// makes nothing and returns at once.

#include <QCoro/QCoroTask>

namespace BlankVideo {

QCoro::Task<void> pregenerate();

}  // namespace BlankVideo
