#pragma once
// The one error of a web-layer bake. Its texts are written for the agent,
// which reads them as tool results, and for the person's failure lines.
//
// Thread contract: a value type; any thread.

#include <QString>

namespace WebMotionBaker {

struct BakeError {
  enum class Kind { loadFailed, snapshotFailed, writerFailed, timeout, emptyDocument };

  Kind kind = Kind::loadFailed;
  QString reason;      // loadFailed, snapshotFailed, writerFailed
  int perFrameMs = 0;  // timeout

  static BakeError loadFailed(const QString& reason) { return {Kind::loadFailed, reason, 0}; }
  static BakeError snapshotFailed(const QString& reason) {
    return {Kind::snapshotFailed, reason, 0};
  }
  static BakeError writerFailed(const QString& reason) { return {Kind::writerFailed, reason, 0}; }
  static BakeError timeout(int perFrameMs) { return {Kind::timeout, {}, perFrameMs}; }
  static BakeError emptyDocument() { return {Kind::emptyDocument, {}, 0}; }

  // "document failed to load: " + reason, "frame capture failed: " + reason,
  // "movie could not be written: " + reason, the time-out text with its
  // advice, or "the web layer has no html".
  QString errorDescription() const;

  bool operator==(const BakeError&) const = default;
};

}  // namespace WebMotionBaker
