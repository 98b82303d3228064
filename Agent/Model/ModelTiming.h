#pragma once
// Every wait of the model client, in one place so that tests can shorten them
// and still run the real code path. Defaults are the production values.

#include <chrono>

namespace AnthropicClient {

struct Timing {
  using ms = std::chrono::milliseconds;
  ms streamTimeout{180000};   // a streamed request may go this long without receiving data
  ms watchdogTick{10000};     // how often the stream watchdog looks at the last line's time
  ms silenceLimit{120000};    // a stream silent for longer is abandoned and re-sent
  ms retryUnit{1000};         // wait before retry n (0-based) is retryUnit * 2^n ...
  ms retryJitter{500};        // ... plus a uniform extra of up to this
  ms completeTimeout{30000};  // a one-shot completion's request time-out
  ms completeRetryWait{800};  // a one-shot completion's wait before its one retry
};

const Timing& timing();
// Replaces the timings for the rest of the process (tests).
void setTiming(const Timing& timing);

}  // namespace AnthropicClient
