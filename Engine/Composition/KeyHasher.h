#pragma once
// The 64-bit hasher behind the build's keys: seeded once per process, so a
// key is only compared with keys of the same run. Feeds values in order.

#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <bit>
#include <cstdint>

namespace CompositionBuilder {

class KeyHasher {
 public:
  KeyHasher() : state_(uint64_t(QHashSeed::globalSeed()) ^ 0x9e3779b97f4a7c15ull) {}

  void add(uint64_t v) {
    uint64_t z = state_ ^ (v + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    state_ = z ^ (z >> 31);
  }
  void add(int64_t v) { add(uint64_t(v)); }
  // Negative zero hashes as zero.
  void add(double v) { add(std::bit_cast<uint64_t>(v == 0 ? 0.0 : v)); }
  void add(bool v) { add(uint64_t(v ? 1 : 0)); }
  void add(const QString& s) { add(uint64_t(qHash(s, 0))), add(uint64_t(s.size())); }
  void add(const QUuid& id) { add(uint64_t(qHash(id, 0))); }
  void add(const QUrl& url) { add(url.toString(QUrl::FullyEncoded)); }

  qint64 result() const { return qint64(state_); }

 private:
  uint64_t state_;
};

}  // namespace CompositionBuilder
