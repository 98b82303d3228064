#pragma once
// The exporter's test hook for the agent's export tests: each written
// picture waits, so a job is still running when a test stops it.

#include "Engine/Export/Exporter.h"

#include <chrono>
#include <thread>

class ExporterTestPeer {
 public:
  static void slowDown(Exporter& e, std::chrono::milliseconds perFrame) {
    e.afterFrameForTests_ = [perFrame](int64_t) { std::this_thread::sleep_for(perFrame); };
  }
};
