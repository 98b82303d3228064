#pragma once
// Shrinks a wire history (the Messages list the session resends with every
// step) without changing its shape: the order and number of messages, blocks
// and items stay. Pure.
//
// - Tool-result text: a string "content" of more than 2400 characters, in a
//   "user" message before the six most recent "user" messages, becomes its
//   first 600 characters followed by `kTrimMarker`.
// - Tool-result images: every image item inside a tool result beyond the
//   four newest of the whole history becomes {"type": "text", "text":
//   `kImagePlaceholder`}; the newest four stay wherever they are.
// Characters are user-perceived characters (grapheme clusters). Nothing else
// is touched: images placed directly in a message, assistant messages, text
// items of tool-result lists. A compacted history is stable under a second
// pass.

#include <QJsonArray>
#include <QString>

namespace HistoryCompaction {

constexpr int kRecentUserMessages = 6;
constexpr int kTextLimit = 2400;  // characters; longer strings are trimmed
constexpr int kKeptHead = 600;    // characters
constexpr int kImagesKept = 4;
extern const QString kTrimMarker;
extern const QString kImagePlaceholder;

QJsonArray compacted(const QJsonArray& history);

}  // namespace HistoryCompaction
