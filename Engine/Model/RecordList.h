#pragma once
// A list of document records (clips, sounds, motion clips, markers) shared
// record by record between copies of the document.
//
// Each element is held through its own reference-counted pointer, and the
// list of pointers is itself implicitly shared. Copying a RecordList costs
// one reference count; writing one element copies the pointer list (8 bytes
// per element, pointers only) and that one record, never the others. So an
// undo snapshot of a one-clip edit holds one new clip, not a new clip list.
//
// Reading never copies: at(), first(), last() and iteration return const
// references, on a non-const list too. Writing goes through operator[] on a
// non-const list (which hands out a writable record of this list alone) or
// the structural calls (append, insert, removeAt, removeIf, assignment). To
// change records in a loop, index them; read with at() where the list is
// not const, as operator[] there copies a shared record.
//
// Lookups by id (`indexOfId`) go through an id index built on first use and
// kept across reads, element writes and structural changes: an insert or a
// removal moves the positions it holds in place (linear in the list, no
// hashing, no allocation), an append adds one entry. It is rebuilt only when
// a written element's id no longer sits where the index places it, or after
// a structural change of a list whose ids repeat. A copy shares its index
// until one side changes; the side that changes then takes its own copy.
//
// Thread contract: like QList. Distinct copies may be used on different
// threads at the same time; one object may be read (lookups included) from
// several threads at once, the index being guarded by `indexLock_`; a write
// to an object needs that no other thread uses that object.

#include <QHash>
#include <QList>
#include <QUuid>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class RecordList {
  using Slot = std::shared_ptr<T>;
  using Slots = QList<Slot>;

 public:
  using value_type = T;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using const_reference = const T&;
  using reference = const T&;

  // Random access over the records, read-only.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    explicit const_iterator(typename Slots::const_iterator at) : at_(at) {}
    const T& operator*() const { return **at_; }
    const T* operator->() const { return at_->get(); }
    const T& operator[](qsizetype n) const { return *at_[n]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(qsizetype n) { return at_ += n, *this; }
    const_iterator& operator-=(qsizetype n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, qsizetype n) { return i += n; }
    friend const_iterator operator+(qsizetype n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, qsizetype n) { return i -= n; }
    friend qsizetype operator-(const const_iterator& a, const const_iterator& b) {
      return a.at_ - b.at_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) = default;
    friend bool operator==(const const_iterator& a, const const_iterator& b) = default;

   private:
    typename Slots::const_iterator at_{};
  };
  using iterator = const_iterator;

  RecordList() = default;
  RecordList(std::initializer_list<T> records) {
    slots_.reserve(qsizetype(records.size()));
    for (const T& r : records) slots_.append(std::make_shared<T>(r));
  }
  RecordList(const QList<T>& records) {  // NOLINT: converts like the QList it replaces
    slots_.reserve(records.size());
    for (const T& r : records) slots_.append(std::make_shared<T>(r));
  }
  RecordList(const RecordList& other) : slots_(other.slots_) { copyIndexFrom(other); }
  RecordList(RecordList&& other) noexcept : slots_(std::move(other.slots_)) {
    index_ = std::move(other.index_);
    touched_ = std::move(other.touched_);
  }
  RecordList& operator=(const RecordList& other) {
    if (this == &other) return *this;
    slots_ = other.slots_;
    copyIndexFrom(other);
    return *this;
  }
  RecordList& operator=(RecordList&& other) noexcept {
    if (this == &other) return *this;
    slots_ = std::move(other.slots_);
    index_ = std::move(other.index_);
    touched_ = std::move(other.touched_);
    return *this;
  }

  // A plain list holding copies of the records.
  operator QList<T>() const {  // NOLINT: converts like the QList it replaces
    QList<T> out;
    out.reserve(slots_.size());
    for (const Slot& s : slots_) out.append(*s);
    return out;
  }
  QList<T> toList() const { return *this; }

  qsizetype size() const { return slots_.size(); }
  qsizetype count() const { return slots_.size(); }
  qsizetype length() const { return slots_.size(); }
  bool isEmpty() const { return slots_.isEmpty(); }
  bool empty() const { return slots_.isEmpty(); }

  const T& at(qsizetype i) const { return *slots_.at(i); }
  const T& operator[](qsizetype i) const { return *slots_.at(i); }
  // A record of this list alone: detaches the pointer list and, when shared,
  // the one record.
  T& operator[](qsizetype i) { return writable(i); }
  const T& first() const { return at(0); }
  const T& front() const { return at(0); }
  const T& last() const { return at(size() - 1); }
  const T& back() const { return at(size() - 1); }
  const T& constFirst() const { return at(0); }
  const T& constLast() const { return at(size() - 1); }

  const_iterator begin() const { return const_iterator(slots_.cbegin()); }
  const_iterator end() const { return const_iterator(slots_.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

  // Identity of the shared pointer list: equal for copies until one changes.
  const void* constData() const { return slots_.constData(); }
  bool isSharedWith(const RecordList& other) const { return slots_.isSharedWith(other.slots_); }
  // Whether element `i` of both lists is the same record object.
  bool sharesRecord(qsizetype i, const RecordList& other, qsizetype j) const {
    return slots_.at(i) == other.slots_.at(j);
  }

  void reserve(qsizetype n) { slots_.reserve(n); }
  void clear() {
    slots_.clear();
    dropIndex();
  }
  void append(const T& record) { appendSlot(std::make_shared<T>(record)); }
  void append(T&& record) { appendSlot(std::make_shared<T>(std::move(record))); }
  void append(const RecordList& other) {
    for (const Slot& s : other.slots_) appendSlot(s);
  }
  void push_back(const T& record) { append(record); }
  void push_back(T&& record) { append(std::move(record)); }
  RecordList& operator<<(const T& record) { return append(record), *this; }
  RecordList& operator+=(const T& record) { return append(record), *this; }
  void prepend(const T& record) { insert(0, record); }
  void insert(qsizetype i, const T& record) {
    if (i == slots_.size()) return append(record);
    Slot slot = std::make_shared<T>(record);
    const QUuid id = slot->id;
    std::lock_guard lock(indexLock_);
    IdIndex* index = ownIndex();  // settled against the positions before the insert
    slots_.insert(i, std::move(slot));
    if (!index) return;
    for (auto it = index->first.begin(); it != index->first.end(); ++it)
      if (*it >= i) ++*it;
    const auto hit = index->first.find(id);
    if (hit == index->first.end()) {
      index->first.insert(id, i);
    } else {  // a repeated id: the new record may now be its first
      index->repeats = true;
      if (*hit > i) *hit = i;
    }
  }
  void removeAt(qsizetype i) {
    const QUuid id = slots_.at(i)->id;
    std::lock_guard lock(indexLock_);
    IdIndex* index = ownIndex();  // settled against the positions before the removal
    slots_.removeAt(i);
    if (!index) return;
    if (index->repeats) {  // another record may carry the id removed
      dropIndexLocked();
      return;
    }
    index->first.remove(id);
    for (auto it = index->first.begin(); it != index->first.end(); ++it)
      if (*it > i) --*it;
  }
  void removeFirst() { removeAt(0); }
  void removeLast() { removeAt(size() - 1); }
  T takeAt(qsizetype i) {
    T out = at(i);
    removeAt(i);
    return out;
  }
  T takeLast() { return takeAt(size() - 1); }
  T takeFirst() { return takeAt(0); }
  // Removes every record for which `pred(const T&)` holds; returns how many.
  template <class Pred>
  qsizetype removeIf(Pred pred) {
    const qsizetype n = slots_.size();
    // The new position of each old one, -1 for a removed record.
    std::vector<qsizetype> moved(size_t(n), -1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i)
      if (!pred(std::as_const(*slots_.at(i)))) moved[size_t(i)] = kept++;
    if (kept == n) return 0;
    Slots survivors;
    survivors.reserve(kept);
    for (qsizetype i = 0; i < n; ++i)
      if (moved[size_t(i)] >= 0) survivors.append(slots_.at(i));
    std::lock_guard lock(indexLock_);
    IdIndex* index = ownIndex();
    if (index && index->repeats) dropIndexLocked(), index = nullptr;
    if (index) {
      for (qsizetype i = 0; i < n; ++i)
        if (moved[size_t(i)] < 0) index->first.remove(slots_.at(i)->id);
      for (auto it = index->first.begin(); it != index->first.end(); ++it) *it = moved[size_t(*it)];
    }
    slots_ = std::move(survivors);
    return n - kept;
  }

  // Forgets the id index (kept copies that are seldom searched, such as undo
  // snapshots, hold no index of their own); the next lookup rebuilds it.
  void releaseIndex() { dropIndex(); }

  // Position of the first record with this id, or -1. Amortised constant.
  qsizetype indexOfId(const QUuid& id) const;
  bool containsId(const QUuid& id) const { return indexOfId(id) >= 0; }

  friend bool operator==(const RecordList& a, const RecordList& b) {
    if (a.slots_.size() != b.slots_.size()) return false;
    for (qsizetype i = 0; i < a.slots_.size(); ++i) {
      const Slot& x = a.slots_.at(i);
      const Slot& y = b.slots_.at(i);
      if (x != y && !(*x == *y)) return false;
    }
    return true;
  }
  friend bool operator==(const RecordList& a, const QList<T>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (!(a.at(i) == b.at(i))) return false;
    return true;
  }

 private:
  // Every record's id maps to the position of its first record with that
  // id; no other entry (the records written since, `touched_`, aside).
  struct IdIndex {
    QHash<QUuid, qsizetype> first;  // id -> position of its first record
    bool repeats = false;           // some id may be carried by several records
  };

  T& writable(qsizetype i) {
    Slot& slot = slots_[i];  // detaches the pointer list when shared
    if (slot.use_count() > 1) slot = std::make_shared<T>(std::as_const(*slot));
    std::lock_guard lock(indexLock_);
    if (index_) touched_.push_back({i, slot->id});
    if (qsizetype(touched_.size()) > slots_.size()) {
      index_.reset();
      touched_.clear();
    }
    return *slot;
  }
  void appendSlot(Slot slot) {
    const QUuid id = slot->id;
    std::lock_guard lock(indexLock_);
    IdIndex* index = ownIndex();
    slots_.append(std::move(slot));
    if (!index) return;
    if (index->first.contains(id))
      index->repeats = true;
    else
      index->first.insert(id, slots_.size() - 1);
  }
  void dropIndex() {
    std::lock_guard lock(indexLock_);
    dropIndexLocked();
  }
  void dropIndexLocked() const {
    index_.reset();
    touched_.clear();
  }
  // Checks the records written since the index was settled; drops the index
  // when one of them now carries another id than before its write. Returns
  // whether an index is left. Lock held.
  bool settleTouched() const {
    if (!index_) return false;
    for (const Touched& t : touched_) {
      if (slots_.at(t.position)->id != t.idBefore) {
        dropIndexLocked();
        return false;
      }
    }
    touched_.clear();
    return true;
  }
  // The index, settled and this list's own (copied first when a copy shares
  // it), for a structural change to update in place; null when there is
  // none. Lock held.
  IdIndex* ownIndex() {
    if (!settleTouched()) return nullptr;
    if (index_.use_count() > 1) index_ = std::make_shared<IdIndex>(*index_);
    return index_.get();
  }
  void copyIndexFrom(const RecordList& other) {
    std::scoped_lock lock(indexLock_, other.indexLock_);
    index_ = other.index_;
    touched_ = other.touched_;
  }
  // Builds the index when missing or no longer settled. Lock held.
  void settleIndex() const {
    if (settleTouched()) return;
    auto built = std::make_shared<IdIndex>();
    built->first.reserve(slots_.size());
    // From the back, so that the first record of a repeated id is the one kept.
    for (qsizetype i = slots_.size() - 1; i >= 0; --i) built->first.insert(slots_.at(i)->id, i);
    built->repeats = built->first.size() < slots_.size();
    index_ = std::move(built);
    touched_.clear();
  }

  Slots slots_;
  mutable std::mutex indexLock_;            // guards index_ and touched_
  mutable std::shared_ptr<IdIndex> index_;  // null: build on the next lookup
  struct Touched {
    qsizetype position;
    QUuid idBefore;  // the id the record had when handed out for writing
  };
  mutable std::vector<Touched> touched_;  // written since index_ was settled
};

template <class T>
qsizetype RecordList<T>::indexOfId(const QUuid& id) const {
  std::lock_guard lock(indexLock_);
  settleIndex();
  const auto hit = index_->first.constFind(id);
  if (hit == index_->first.cend()) return -1;
  if (*hit >= 0 && *hit < slots_.size() && slots_.at(*hit)->id == id) return *hit;
  // Not expected (the index places every record); answer from a fresh one.
  dropIndexLocked();
  settleIndex();
  return index_->first.value(id, -1);
}
