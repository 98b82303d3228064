#pragma once
// Results of media operations. A failure carries a kind (for callers that
// branch) and a message the user can read as it stands. Media code never
// throws across its public interface.

#include <QString>

#include <atomic>
#include <memory>
#include <utility>
#include <variant>

enum class MediaErrorKind {
  Failed,          // no more specific reason (also a default-constructed result)
  MissingFile,     // nothing exists at the path
  NotLocalFile,    // a URL or protocol ("http://…", "pipe:"), never handed to the decoder
  NotRegularFile,  // a folder, device, socket or pipe
  Unreadable,      // exists, but this process may not read it
  NotMedia,        // readable, but not a picture, sound or movie we can open
  NoFrame,         // opened, but no picture could be decoded for the request
  TimedOut,        // the time budget ran out
  Cancelled,       // the caller's cancel flag was raised
};

struct MediaError {
  MediaErrorKind kind = MediaErrorKind::Failed;
  QString message;

  bool operator==(const MediaError&) const = default;
};

// Either a value or a MediaError. Default-constructed it holds a Failed
// error (coroutine helpers need a default state).
template <typename T>
class MediaResult {
 public:
  MediaResult() : state_(MediaError{MediaErrorKind::Failed, QStringLiteral("No result.")}) {}
  MediaResult(T value) : state_(std::move(value)) {}
  MediaResult(MediaError error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  T take() { return std::move(std::get<T>(state_)); }

  // Only when !ok().
  const MediaError& error() const { return std::get<MediaError>(state_); }

 private:
  std::variant<T, MediaError> state_;
};

// A flag the caller raises to stop work running on another thread. The
// worker checks it between packets and inside every blocking read.
using CancelFlag = std::shared_ptr<std::atomic_bool>;

inline CancelFlag makeCancelFlag() { return std::make_shared<std::atomic_bool>(false); }

// The standard message for `kind` about `subject` (a file name, or the text
// the caller gave when it is not a file).
MediaError mediaError(MediaErrorKind kind, const QString& subject);
