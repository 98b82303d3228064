// Parsing a long model reply: 20,000 deltas (text and tool input) across 100
// blocks, 50 of them tool calls, with keep-alive pings. Bytes are fed in
// network-sized chunks, as readyRead hands them to the main thread; the
// longest single chunk (or the final assembly) is the longest main-thread
// stall the parser causes: "longest_stall_ms" in wall time, and
// "longest_stall_cpu_ms" in this thread's CPU time, which a busy machine
// does not inflate. Throughput is over CPU time.

#include "Agent/Model/EventStreamLines.h"
#include "Agent/Model/StreamAssembler.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace {

constexpr int kToolBlocks = 50;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
constexpr int kDeltas = 20000;

QByteArray event(const char* name, const QByteArray& json) {
  return "event: " + QByteArray(name) + "\ndata: " + json + "\n\n";
}

QByteArray longReply() {
  QByteArray s = event("message_start",
                       R"({"type":"message_start","message":{"usage":{"input_tokens":9000}}})");
  const int perBlock = kDeltas / (2 * kToolBlocks);  // 200 deltas in each of 100 blocks
  int sent = 0;
  for (int b = 0; b < 2 * kToolBlocks; ++b) {
    const QByteArray index = QByteArray::number(b);
    const bool tool = b % 2 == 1;
    s += event("content_block_start",
               tool ? R"({"type":"content_block_start","index":)" + index +
                          R"(,"content_block":{"type":"tool_use","id":"toolu_)" + index +
                          R"(","name":"add_text","input":{}}})"
                    : R"({"type":"content_block_start","index":)" + index +
                          R"(,"content_block":{"type":"text","text":""}})");
    for (int d = 0; d < perBlock; ++d, ++sent) {
      if (tool) {
        const QByteArray piece = d == 0              ? R"({\"items\": [)"
                                 : d == perBlock - 1 ? R"(9]})"
                                                     : R"(12345, )";
        s +=
            event("content_block_delta",
                  R"({"type":"content_block_delta","index":)" + index +
                      R"(,"delta":{"type":"input_json_delta","partial_json":")" + piece + R"("}})");
      } else {
        s += event("content_block_delta",
                   R"({"type":"content_block_delta","index":)" + index +
                       R"(,"delta":{"type":"text_delta","text":"a few words \u00e9 "}})");
      }
      if (sent % 500 == 0) s += event("ping", R"({"type":"ping"})");
    }
    s += event("content_block_stop", R"({"type":"content_block_stop","index":)" + index + "}");
  }
  s += event(
      "message_delta",
      R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":30000}})");
  s += event("message_stop", R"({"type":"message_stop"})");
  return s;
}

void BM_ParseModelStream(benchmark::State& state) {
  const QByteArray stream = longReply();
  const qsizetype chunk = state.range(0);
  double longestStallMs = 0;
  double longestStallCpuMs = 0;
  qint64 pieces = 0;
  for (auto _ : state) {
    StreamAssembler assembler(
        {[&](const QString&) { ++pieces; }, [&](const QString&) { ++pieces; }});
    EventStreamLines lines;
    auto onLine = [&](QByteArrayView line) { return assembler.takeLine(line); };
    QElapsedTimer t;
    double cpu0 = 0;
    auto startStall = [&] {
      t.start();
      cpu0 = threadCpuMs();
    };
    auto endStall = [&] {
      longestStallMs = std::max(longestStallMs, t.nsecsElapsed() / 1e6);
      longestStallCpuMs = std::max(longestStallCpuMs, threadCpuMs() - cpu0);
    };
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
      startStall();
      lines.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)), onLine);
      endStall();
    }
    startStall();
    lines.finish(onLine);
    const AnthropicClient::StepResponse response = assembler.finish();
    endStall();
    if (response.contentBlocks.size() != 2 * kToolBlocks || !response.truncatedToolIds.isEmpty())
      state.SkipWithError("reply assembled wrongly");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kDeltas);
  state.counters["longest_stall_ms"] = longestStallMs;
  state.counters["longest_stall_cpu_ms"] = longestStallCpuMs;
  state.counters["stream_kib"] = double(stream.size()) / 1024;
  benchmark::DoNotOptimize(pieces);
}

}  // namespace

BENCHMARK(BM_ParseModelStream)->Arg(1 << 10)->Arg(16 << 10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
