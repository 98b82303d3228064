#include "Platform/Uptime.h"

#include <chrono>

namespace Uptime {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Uptime
