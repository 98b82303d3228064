// The libFuzzer harness of one target: QOR_FUZZ_ENTRY names its entry
// point (see FuzzTargets.h). A broken property aborts, so libFuzzer keeps
// the input as a finding.

#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

#ifndef QOR_FUZZ_ENTRY
#error "QOR_FUZZ_ENTRY must name the target's entry point"
#endif

void QorFuzz::fail(const char* property) {
  std::fprintf(stderr, "fuzz: property broken: %s\n", property);
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return QOR_FUZZ_ENTRY(data, size);
}
