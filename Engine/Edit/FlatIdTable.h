#pragma once
// A map from ids to small values for the passes of one edit over the whole
// document: open addressing in one array sized up front, so that an insert
// or a lookup costs a few reads and no allocation. It never grows: it holds
// at most the number of ids it was made for.
//
// Thread contract: none of its own; one object is used by one thread.

#include <QtGlobal>
#include <QUuid>

#include <cstring>
#include <vector>

template <class V>
class FlatIdTable {
 public:
  explicit FlatIdTable(qsizetype most) {
    size_t capacity = 16;
    while (capacity < size_t(most) * 2) capacity <<= 1;  // at most half full
    entries_.resize(capacity);
    mask_ = capacity - 1;
    room_ = size_t(most);
  }

  // The value of `id`, or null when the table does not hold it.
  V* find(const QUuid& id) {
    Entry& e = entries_[probe(id)];
    return e.used ? &e.value : nullptr;
  }
  const V* find(const QUuid& id) const {
    const Entry& e = entries_[probe(id)];
    return e.used ? &e.value : nullptr;
  }
  // Adds `id` with `value` unless the table holds it already (the value
  // then stays); returns the value held.
  V& insert(const QUuid& id, const V& value) {
    Entry& e = entries_[probe(id)];
    if (!e.used) {
      Q_ASSERT(room_ > 0);
      --room_;
      e.id = id;
      e.value = value;
      e.used = true;
    }
    return e.value;
  }

 private:
  struct Entry {
    QUuid id;
    V value{};
    bool used = false;
  };
  static size_t hashOf(const QUuid& id) {
    static_assert(sizeof(QUuid) == 16);
    quint64 a = 0, b = 0;
    std::memcpy(&a, &id, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&id) + 8, 8);
    const quint64 h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29));
  }
  // Position of the entry holding `id`, or of the free one where it would go.
  size_t probe(const QUuid& id) const {
    for (size_t i = hashOf(id) & mask_;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (!e.used || e.id == id) return i;
    }
  }

  std::vector<Entry> entries_;
  size_t mask_ = 0;
  size_t room_ = 0;  // ids that may still be added
};
