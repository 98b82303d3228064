#pragma once
// Results of media operations. A failure carries a kind (for callers that
// branch) and a message the user can read as it stands. Media code never
// throws across its public interface.

#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QString>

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

  // What a default-constructed MediaResult holds.
  static MediaError noResult() { return {MediaErrorKind::Failed, QStringLiteral("No result.")}; }
  bool operator==(const MediaError&) const = default;
};

// Either a value or a MediaError. Default-constructed it holds a Failed
// error ("No result.").
template <typename T>
using MediaResult = Result<T, MediaError>;

// The standard message for `kind` about `subject` (a file name, or the text
// the caller gave when it is not a file).
MediaError mediaError(MediaErrorKind kind, const QString& subject);
