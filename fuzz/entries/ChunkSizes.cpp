#include "fuzz/FuzzTargets.h"

namespace QorFuzz {

// FNV-1a of the input seeds a 64-bit linear congruential generator.
ChunkSizes::ChunkSizes(const uint8_t* data, size_t size, size_t maxChunk)
    : state_(14695981039346656037ULL), maxChunk_(maxChunk == 0 ? 1 : maxChunk) {
  for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 1099511628211ULL;
}

size_t ChunkSizes::next() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  return 1 + size_t(state_ >> 33) % maxChunk_;
}

}  // namespace QorFuzz
