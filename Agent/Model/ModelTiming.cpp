#include "Agent/Model/ModelTiming.h"

namespace AnthropicClient {

namespace {
Timing gTiming;  // main thread only
}

const Timing& timing() { return gTiming; }

void setTiming(const Timing& t) { gTiming = t; }

}  // namespace AnthropicClient
