#pragma once
// The saved chat of each project: one snapshot file per project key (the
// document id as its upper-case UUID text) in <data>/conversations, named by
// a 64-bit FNV-1a hash of the key with the starting value 0x14650FB0739D0383.
//
// File form: one compact JSON object in UTF-8,
//   {"entries": [{"role", "text", "toolChips", "contextLabel"?, "isError",
//                 "isNotice", "workedSeconds"?, "chipFailures"?}, ...],
//    "wire": Base64 of the compact JSON wire history ("" when empty),
//    "savedAt": "2025-01-31T17:04:05Z"}
// Reading is strict: a missing required key, a wrong type, bad Base64 or a
// "savedAt" in another form makes the whole file unreadable, never half-read.
//
// Ordering: every save and remove takes the next number of one process-wide
// generation counter. Saves are written on one background writer thread,
// one at a time; a save skips its write when a newer save or a remove of the
// same file has been requested since, so an older snapshot never lands over a
// newer one and a removed conversation never comes back. Writes are atomic
// and durable (AtomicFile): a reader, or the next launch after a crash, sees
// the old file or the new one whole.
//
// Thread contract: every function may be called from any thread; the
// generation table is guarded by one mutex, which the writer also holds
// while it writes.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ConversationStore {

struct Snapshot {
  struct Entry {
    QString role;  // "user" or "assistant"
    QString text;
    QStringList toolChips;
    std::optional<QString> contextLabel;
    bool isError = false;
    bool isNotice = false;
    std::optional<double> workedSeconds;
    // Beside toolChips: what became of the steps that did not do their
    // work; written only when one did not. Missing in older files.
    QStringList chipFailures;
    bool operator==(const Entry&) const = default;
  };
  QList<Entry> entries;
  QByteArray wire;    // compact JSON of the wire history; empty when it could not be serialised
  QDateTime savedAt;  // whole seconds, UTC
  bool operator==(const Snapshot&) const = default;
};

// "e16801510db89efd.json" for "abc"; "untitled.json" for a key that is not
// valid UTF-16 text.
QString fileName(const QString& key);
// <folder>/<fileName(key)>; creates nothing.
QString url(const QString& key);
QString folder();

QByteArray encode(const Snapshot& snapshot);
std::optional<Snapshot> decode(const QByteArray& bytes);

// Queues the write and returns at once.
void save(const Snapshot& snapshot, const QString& key);
// Deletes the file before returning and cancels every earlier save of it.
// Failures, a missing file included, are ignored.
void remove(const QString& key);
// The file of `key`, when it exists and reads whole.
std::optional<Snapshot> read(const QString& key);

// Waits until every queued save has been written or skipped.
void flush();

namespace testing {
// Another folder for the files (empty: <data>/conversations).
void useFolder(const QString& folder);
}  // namespace testing

}  // namespace ConversationStore
