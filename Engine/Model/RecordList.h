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
// change records in a loop, index them, or let rewriteIf test and write
// them in one pass (a ripple's way: it copies the pointer list once and
// only the records it writes); read with at() where the list is not const,
// as operator[] there copies a shared record.
//
// Lookups by id (`indexOfId`) go through an id index built on first use and
// kept across reads, element writes and structural changes. The index is a
// table built once (shared by every copy made since, never written) plus
// what changed after it: the log of inserts and removals since, through
// which a position of the table is carried forward, and the ids placed or
// taken out since. An insert, removal or append so costs a log entry, not a
// pass over the table; a lookup costs one hash probe and a walk of the log,
// which is kept short: once it outgrows about the square root of the list,
// the index is built again on the next lookup. It is also rebuilt when a
// written element's id no longer sits where the index places it, or after a
// removal from a list whose ids repeat. A copy shares its index until one
// side changes; the side that changes then copies the short log, not the
// table.
//
// The pointer list moves its elements by memory copy (a shared pointer is
// relocatable), so an insert or a removal in the middle is one memmove.
//
// Thread contract: like QList. Distinct copies may be used on different
// threads at the same time; one object may be read (lookups included) from
// several threads at once, the index being guarded by `indexLock_`; a write
// to an object needs that no other thread uses that object, so writes take
// no lock (copying from an object takes the source's). An index shared by
// copies is never changed in place: the side that changes takes its own.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Helpers for a record type's `prefetchSharedMembers(const T&)`, which a
// RecordList calls a few steps ahead of copying or releasing the record: each
// asks the memory for the shared block whose count that copy or release
// changes. Only hints: they read the member, never its block.
namespace RecordPrefetch {
inline void shared(const QString& s) {
  if (const void* block = const_cast<QString&>(s).data_ptr().d_ptr()) __builtin_prefetch(block);
}
inline void shared(const QUrl& u) {
  if (const void* block = const_cast<QUrl&>(u).data_ptr()) __builtin_prefetch(block);
}
// A list's count lies just before its elements (a list built by appending).
template <class E>
void shared(const QList<E>& l) {
  if (!l.isEmpty()) __builtin_prefetch(reinterpret_cast<const char*>(l.constData()) - 1);
}
template <class E>
void shared(const std::optional<E>& o) {
  if (o) shared(*o);
}
}  // namespace RecordPrefetch

// One element of a RecordList: a shared record. Relocatable, so that the
// pointer list moves its elements by memory copy.
template <class T>
struct RecordListSlot {
  std::shared_ptr<T> record;
  T* get() const { return record.get(); }
  T& operator*() const { return *record; }
  T* operator->() const { return record.get(); }
  long use_count() const { return record.use_count(); }
  friend bool operator==(const RecordListSlot& a, const RecordListSlot& b) {
    return a.record == b.record;
  }
};
template <class T>
Q_DECLARE_TYPEINFO_BODY(RecordListSlot<T>, Q_RELOCATABLE_TYPE);

template <class T>
class RecordList {
  using Slot = RecordListSlot<T>;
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
    for (const T& r : records) slots_.append(makeSlot(r));
  }
  RecordList(const QList<T>& records) {  // NOLINT: converts like the QList it replaces
    slots_.reserve(records.size());
    for (const T& r : records) slots_.append(makeSlot(r));
  }
  RecordList(const RecordList& other) : slots_(other.slots_) { copyIndexFrom(other); }
  // The last holder of the pointer list lets go of its records front to
  // back, asking the memory some steps ahead for what each release reads:
  // the record's count first; then, where this list holds its last
  // reference, the record, and then the shared blocks its members point to,
  // whose counts its destructor drops. The records lie apart in memory, so
  // unaided each release waits for its lines in turn (the redo side an edit
  // drops holds a copy of every record a ripple moved).
  ~RecordList() {
    if (slots_.isEmpty() || !slots_.isDetached()) return;
    Slot* data = slots_.data();
    const qsizetype n = slots_.size();
    // Farther ahead than a pass's own prefetches: a release of a record other
    // lists still hold is a few instructions, and the count must have come
    // in by the time it is read to decide on the rest.
    constexpr qsizetype count = 4 * kAhead, record = 2 * kAhead, parts = kAhead;
    const auto within = [n](qsizetype k) { return k >= 0 && k < n; };
    const auto stage = [&](qsizetype k) {
      if (within(k + count)) __builtin_prefetch(controlOf(data[k + count].get()));
      if (within(k + record) && data[k + record].use_count() == 1)
        prefetchRecord(data[k + record].get());
      if (within(k + parts) && data[k + parts].use_count() == 1) prefetchMembers(*data[k + parts]);
    };
    for (qsizetype k = -count; k < 0; ++k) stage(k);
    for (qsizetype i = 0; i < n; ++i) {
      stage(i);
      data[i].record.reset();
    }
  }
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
  void append(const T& record) { appendSlot(makeSlot(record)); }
  void append(T&& record) { appendSlot(makeSlot(std::move(record))); }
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
    Slot slot = makeSlot(record);
    const QUuid id = slot->id;
    IdIndex* index = ownIndex();  // settled against the positions before the insert
    const qsizetype existing = index ? index->lookup(id) : -1;
    slots_.insert(i, std::move(slot));
    if (!index) return;
    index->shifts.push_back({i, +1});
    if (existing < 0) {
      index->place(id, i);
    } else {  // a repeated id: the new record may now be its first
      index->repeats = true;
      if (existing >= i) index->place(id, i);
    }
    dropIndexWhenLong();
  }
  void removeAt(qsizetype i) { removePositions({i}); }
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
    std::vector<qsizetype> removed;
    for (qsizetype i = 0; i < slots_.size(); ++i)
      if (pred(std::as_const(*slots_.at(i)))) removed.push_back(i);
    removePositions(removed);
    return qsizetype(removed.size());
  }
  // Writes, through `write(T&)`, every record for which `pred(const T&)`
  // holds, front to back; returns how many. The same as testing each record
  // and writing it through operator[], in one pass: a record written is
  // copied first when shared, the others are left alone, and a shared
  // pointer list is copied once, in that pass, with the written records put
  // straight in. `write` keeps each record's id, so the id index stays as it
  // is (it is dropped if an id changes after all). Nothing is copied when no
  // record matches.
  template <class Pred, class Write>
  qsizetype rewriteIf(Pred pred, Write write) {
    const qsizetype n = slots_.size();
    qsizetype first = 0;
    while (first < n && !pred(std::as_const(*slots_.at(first)))) prefetch(++first + kAhead);
    if (first == n) return 0;
    qsizetype written = 0;
    bool idChanged = false;
    const auto writeOne = [&](T& record) {
      const QUuid before = record.id;
      write(record);
      idChanged = idChanged || record.id != before;
      ++written;
    };
    if (slots_.isDetached()) {
      // Only this list holds the pointers: a record held by no other list
      // is written where it is.
      for (qsizetype i = first; i < n; ++i) {
        prefetchWhole(i + kAhead);
        prefetchParts(i + kAhead / 2);
        Slot& slot = slots_[i];
        if (i > first && !pred(std::as_const(*slot))) continue;
        if (slot.use_count() > 1) slot = makeSlot(std::as_const(*slot));
        writeOne(*slot);
      }
    } else {
      // Another list shares the pointers, and through them every record.
      Slots fresh;
      fresh.reserve(n);
      fresh.append(slots_.cbegin(), slots_.cbegin() + first);
      for (qsizetype i = first; i < n; ++i) {
        prefetchWhole(i + kAhead);
        prefetchParts(i + kAhead / 2);
        const Slot& slot = slots_.at(i);
        if (i > first && !pred(std::as_const(*slot))) {
          fresh.append(slot);
          continue;
        }
        fresh.append(makeSlot(std::as_const(*slot)));
        writeOne(*fresh.last());
      }
      slots_ = std::move(fresh);
    }
    if (idChanged) dropIndex();
    return written;
  }
  // Removes every record whose id is in `ids`, exactly as removeIf with that
  // test does; returns how many. `Ids` iterates ids and answers
  // contains(id). With an index at hand and no repeated id, the records are
  // found through the index instead of by reading every record.
  template <class Ids>
  qsizetype removeIds(const Ids& ids) {
    std::vector<qsizetype> removed;
    if (!positionsThroughIndex(ids, removed)) {
      for (qsizetype i = 0; i < slots_.size(); ++i)
        if (ids.contains(slots_.at(i)->id)) removed.push_back(i);
    }
    removePositions(removed);
    return qsizetype(removed.size());
  }

  // Positions of the records whose id is in `ids` (which iterates ids and
  // answers contains(id)), ascending: what testing every record gives.
  // Found through the id index, reading no other record; nullopt when there
  // is no index at hand or an id may repeat, and the caller tests every
  // record instead. Builds no index.
  template <class Ids>
  std::optional<std::vector<qsizetype>> positionsOfIds(const Ids& ids) const {
    std::vector<qsizetype> out;
    if (!positionsThroughIndex(ids, out)) return std::nullopt;
    return out;
  }

  // Asks the memory for the first two cache lines of record `i`, a few steps
  // ahead of a pass that reads it (the records lie apart in memory). Nothing
  // past the end.
  void prefetch(qsizetype i) const {
    if (i >= slots_.size()) return;
    const char* record = reinterpret_cast<const char*>(slots_.at(i).get());
    __builtin_prefetch(record);
    __builtin_prefetch(record + 64);
  }

  // Asks the memory for all of record `i` and the count beside it, for a
  // pass that copies or frees it (the copy reads every line of the record).
  // Nothing past the end.
  void prefetchWhole(qsizetype i) const {
    if (i >= slots_.size()) return;
    prefetchRecord(slots_.at(i).get());
  }

  // Asks the memory for the shared blocks record `i`'s members point to
  // (names, addresses, lists), whose counts a copy raises: a few steps after
  // prefetchWhole, as it reads the record. Nothing past the end.
  void prefetchParts(qsizetype i) const {
    if (i < slots_.size()) prefetchMembers(*slots_.at(i));
  }

  // Forgets the id index (kept copies that are seldom searched, such as undo
  // snapshots, hold no index of their own); the next lookup rebuilds it.
  void releaseIndex() { dropIndex(); }
  // Whether both lists hold an id index grown from the same table, which
  // then costs one of them no more than its short log of changes.
  bool sharesIndexTableWith(const RecordList& other) const {
    if (this == &other) return index_ != nullptr;
    std::scoped_lock lock(indexLock_, other.indexLock_);
    return index_ && other.index_ && index_->table.isSharedWith(other.index_->table);
  }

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
  // A structural change since the table was built: +1, a record put in at
  // `at`; -1, the record at `at` taken out (positions of that moment).
  struct Shift {
    qsizetype at;
    qsizetype by;
  };
  // Where an id placed since the table lies: `position` once the first
  // `since` shifts are applied (the later ones carry it forward); -1 when
  // its records were taken out.
  struct Placed {
    qsizetype position;
    size_t since;
  };
  // Every record's id maps to the position of its first record with that
  // id; no other entry (the records written since, `touched_`, aside).
  struct IdIndex {
    QHash<QUuid, qsizetype> table;  // as built; never written, shared by copies
    std::vector<Shift> shifts;      // since the table was built, oldest first
    QHash<QUuid, Placed> placed;    // ids placed or taken out since; before the table
    bool repeats = false;           // some id may be carried by several records

    qsizetype carried(qsizetype position, size_t since) const {
      for (size_t k = since; k < shifts.size(); ++k) {
        const Shift& s = shifts[k];
        if (s.by > 0 ? position >= s.at : position > s.at) position += s.by;
      }
      return position;
    }
    // Current position of the first record with `id`, or -1.
    qsizetype lookup(const QUuid& id) const {
      if (const auto p = placed.constFind(id); p != placed.cend())
        return p->position < 0 ? -1 : carried(p->position, p->since);
      const auto t = table.constFind(id);
      return t == table.cend() ? -1 : carried(*t, 0);
    }
    // `id`'s first record now lies at `position` (-1: none left).
    void place(const QUuid& id, qsizetype position) {
      placed.insert(id, {position, shifts.size()});
    }
    size_t pending() const { return shifts.size() + size_t(placed.size()); }
  };

  static constexpr qsizetype kAhead = 8;  // records a pass prefetches ahead of itself
  // Where the reference count of a record made by makeSlot lies: in the
  // block std::make_shared allocates, just before the record.
  static const char* controlOf(const T* record) {
    return reinterpret_cast<const char*>(record) - 2 * sizeof(void*);
  }
  static void prefetchRecord(const T* record) {
    const char* at = controlOf(record);
    const char* end = reinterpret_cast<const char*>(record + 1);
    for (; at < end; at += 64) __builtin_prefetch(at);
    __builtin_prefetch(end - 1);
  }
  // The record type's own `prefetchSharedMembers(const T&)`, found by
  // argument-dependent lookup, where it has one.
  static void prefetchMembers(const T& record) {
    if constexpr (requires { prefetchSharedMembers(record); }) prefetchSharedMembers(record);
  }
  static Slot makeSlot(const T& record) { return Slot{std::make_shared<T>(record)}; }
  static Slot makeSlot(T&& record) { return Slot{std::make_shared<T>(std::move(record))}; }

  T& writable(qsizetype i) {
    Slot& slot = slots_[i];  // detaches the pointer list when shared
    if (slot.use_count() > 1) slot = makeSlot(std::as_const(*slot));
    if (index_) touched_.push_back({i, slot->id});
    if (qsizetype(touched_.size()) > slots_.size()) {
      index_.reset();
      touched_.clear();
    }
    return *slot;
  }
  void appendSlot(Slot slot) {
    const QUuid id = slot->id;
    IdIndex* index = ownIndex();
    slots_.append(std::move(slot));
    if (!index) return;
    if (index->lookup(id) >= 0)
      index->repeats = true;
    else
      index->place(id, slots_.size() - 1);
    dropIndexWhenLong();
  }
  // Removes the records at these positions (ascending, distinct).
  void removePositions(const std::vector<qsizetype>& removed) {
    if (removed.empty()) return;
    IdIndex* index = ownIndex();  // settled against the positions before the removal
    if (index && index->repeats) dropIndexLocked(), index = nullptr;
    if (index) {
      // From the last, so that each shift holds the position of its moment.
      for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        index->shifts.push_back({*it, -1});
        index->place(slots_.at(*it)->id, -1);
      }
    }
    if (removed.back() - removed.front() + 1 == qsizetype(removed.size())) {
      // One run of neighbours: one step.
      slots_.remove(removed.front(), qsizetype(removed.size()));
    } else {
      // Scattered records: the kept pointers after the first removed one
      // close up in one pass, instead of the tail moving once per run.
      const qsizetype n = slots_.size();
      Slot* data = slots_.data();  // detaches a shared pointer list
      qsizetype write = removed.front();
      size_t next = 0;
      for (qsizetype read = removed.front(); read < n; ++read) {
        if (next < removed.size() && removed[next] == read) {
          ++next;
          continue;
        }
        data[write++] = std::move(data[read]);
      }
      slots_.remove(write, n - write);
    }
    if (index) dropIndexWhenLong();
  }
  template <class Ids>
  bool positionsThroughIndex(const Ids& ids, std::vector<qsizetype>& out) const {
    std::lock_guard lock(indexLock_);
    if (!settleTouched() || index_->repeats) return false;
    for (const QUuid& id : ids) {
      const qsizetype at = index_->lookup(id);
      if (at < 0) continue;
      if (at >= slots_.size() || slots_.at(at)->id != id) return out.clear(), false;
      out.push_back(at);
    }
    std::sort(out.begin(), out.end());
    return true;
  }
  // Drops an index whose log of changes has grown long enough to make
  // lookups slower than a rebuild is worth. Lock held, or within a write.
  void dropIndexWhenLong() const {
    if (index_ && double(index_->pending()) > kMostPendingFloor + std::sqrt(double(slots_.size())))
      dropIndexLocked();
  }
  static constexpr double kMostPendingFloor = 32;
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
  // whether an index is left. Lock held, or within a write.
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
  // it: the log and the placed ids, the table staying shared), for a
  // structural change to update; null when there is none. Within a write.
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
    built->table.reserve(slots_.size());
    // From the back, so that the first record of a repeated id is the one kept.
    for (qsizetype i = slots_.size() - 1; i >= 0; --i) built->table.insert(slots_.at(i)->id, i);
    built->repeats = built->table.size() < slots_.size();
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
  const qsizetype at = index_->lookup(id);
  if (at < 0) return -1;
  if (at < slots_.size() && slots_.at(at)->id == id) return at;
  // Not expected (the index places every record); answer from a fresh one.
  dropIndexLocked();
  settleIndex();
  return index_->lookup(id);
}
