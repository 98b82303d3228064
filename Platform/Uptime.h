#pragma once
// The process's monotonic clock: seconds since an arbitrary fixed point
// (CLOCK_MONOTONIC), unaffected by changes of the wall clock. Thread-safe.

namespace Uptime {

double now();

}  // namespace Uptime
