#pragma once
// Splits an event-stream body into lines as bytes arrive. A line ends at
// CR LF, LF or CR (a CR at the end of one chunk and an LF at the start of
// the next make one ending). Lines are handed over as raw bytes, so a UTF-8
// character split across chunks arrives whole. Not thread-safe.

#include <QByteArray>
#include <QByteArrayView>

#include <utility>

class EventStreamLines {
 public:
  // Feeds `bytes`; calls `onLine(QByteArrayView)` for every complete line,
  // without its ending. `onLine` returns false to stop: the rest of the
  // chunk is dropped and `feed` returns false.
  template <class OnLine>
  bool feed(QByteArrayView bytes, OnLine&& onLine);

  // Hands over a last line that had no ending (the body ended).
  template <class OnLine>
  bool finish(OnLine&& onLine);

 private:
  QByteArray pending_;
  bool skipLF_ = false;  // the previous chunk ended in CR
};

template <class OnLine>
bool EventStreamLines::feed(QByteArrayView bytes, OnLine&& onLine) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (skipLF_ && p != end) {
    skipLF_ = false;
    if (*p == '\n') ++p;
  }
  while (p != end) {
    const char* q = p;
    while (q != end && *q != '\n' && *q != '\r') ++q;
    if (q == end) {
      pending_.append(p, end - p);
      break;
    }
    bool keepGoing;
    if (pending_.isEmpty()) {
      keepGoing = onLine(QByteArrayView(p, q - p));
    } else {
      pending_.append(p, q - p);
      keepGoing = onLine(QByteArrayView(pending_));
      pending_.truncate(0);
    }
    if (*q == '\r') {
      if (q + 1 == end)
        skipLF_ = true;
      else if (q[1] == '\n')
        ++q;
    }
    p = q + 1;
    if (!keepGoing) return false;
  }
  return true;
}

template <class OnLine>
bool EventStreamLines::finish(OnLine&& onLine) {
  if (pending_.isEmpty()) return true;
  const QByteArray last = std::exchange(pending_, {});
  return onLine(QByteArrayView(last));
}
