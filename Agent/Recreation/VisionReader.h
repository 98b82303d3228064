#pragma once
// The vision reader: a few frames of a motion-graphics reference sent as
// JPEG images to the hosted vision model under a fixed instruction that
// asks for one JSON object, the reply read into a Reading with a default
// for everything the model left out, the text and shape boxes fitted to the
// frames' own pixels, and the result kept in a cache file in
// <data>/vision keyed by the exact images and the model, so the same
// frames are never sent twice.
//
// The cache: one file per key ("<24 hex digits>.json", the reading with
// cached false), written atomically, never pruned. A reading without
// frames is returned but not cached, so a bad reply is asked again next
// time; a file that cannot be read or decoded counts as absent, and a
// failed write is ignored.
//
// Failures: Failure (badOutput) for no frames that encode ("no frames") and
// for a reply without a JSON object (its text cleaned: no markup, at most
// 200 characters); a reply stream past HostedCall's JSON cap or a reading
// past its deadline (3 minutes, lowered by HostedCall::limits()) ends as
// the model client's short ClientError, not retried; whatever
// the model client throws (signed out, route errors, a broken stream,
// AnthropicClient::Cancelled when the caller's CancelSignal is raised),
// unchanged. Nothing is written on a failure.
//
// Thread contract: read() runs on the main thread (the model client's
// thread); encoding and pinning go to the thread pool. The other functions
// are pure and run on any thread.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Recreation/VisionReaderRecords.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>

namespace ReferenceVision {

// "The vision reader returned something unreadable: " + text.
struct Failure : std::exception {
  explicit Failure(QString text);
  QString text;
  QString message() const;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

// One frame to read: its time in the reference and its picture.
struct Frame {
  double seconds = 0;
  QImage image;
};

// QOR_VISION_MODEL when set and not empty, else "claude-haiku-4-5-20251001";
// read once, on first use, for the life of the process.
QString model();
// <data>/vision, created on use (a failure to create it is ignored).
QString cacheDirectory();
// The instruction sent as the system text.
const QString& systemPrompt();

// At most `max` elements spread evenly over `items`, first and last
// included: all when `max` covers them, none for `max` ≤ 0.
template <class T>
QList<T> pick(const QList<T>& items, int max) {
  const qsizetype count = items.size();
  if (max >= count) return items;
  if (max <= 0) return {};
  QList<T> out;
  for (int i = 0; i < max; ++i) {
    const qsizetype at =
        i == max - 1 ? count - 1 : qsizetype(double(i) / double(max - 1) * double(count - 1));
    out.append(items[at]);
  }
  return out;
}

// JPEG bytes (quality 0.85) of the picture shrunk, never enlarged, so its
// longer side is at most `maxSide`; empty when it cannot be encoded.
QByteArray jpeg(const QImage& image, int maxSide);

// The cache key: the first 12 bytes of SHA-256 over the JPEGs in order and
// the model id with "|v2" appended, as 24 lowercase hexadecimal digits.
QString cacheKey(const QList<QByteArray>& jpegs, const QString& modelId);

// The reading of the model's object; `times` are the frames' times as sent,
// by position. Never fails: missing or ill-typed parts take defaults and
// elements without what they require are dropped.
Reading parse(const QJsonObject& json, const QList<double>& times, const QString& modelId);

// Fits entry i's text boxes (and, on a graphic frame, its shape boxes) to
// the ink of picture i; entries past the pictures stay as they are. A
// pinned text's sizeRel is its cap height read off the fitted box: a box of
// several lines is 0.72 of its height per line; a single line's ink runs
// from the cap height (or, without a capital, digit or tall lower-case
// letter or dotted i or j, the x-height, 0.73 of it) down to the baseline (or, with a
// descending letter, 0.39 of the cap height below it).
void pin(Reading& reading, const QList<QImage>& pictures);

// The cap height of a single line of `text` whose ink is `inkHeight` tall
// (any unit), as pin() reads it.
double capHeightOfLine(const QString& text, double inkHeight);

// The sentence of a failed reading, for the agent: the reader's own
// failure, the model route's error, an application error or what an
// exception says ("an unexplained error" when it says nothing).
QString failureText(const std::exception_ptr& error);

// Reads `frames` (any size, in the caller's order) through the model
// `modelId` (empty: model()). Main thread.
QCoro::Task<Reading> read(QList<Frame> frames, CancelSignal* cancel = nullptr,
                          QString modelId = {});

}  // namespace ReferenceVision
