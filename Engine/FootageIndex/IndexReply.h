#pragma once
// Reading the indexing model's reply into a footage record. The reply is
// untrusted text: the one JSON object is pulled out of prose or a fenced
// block, then every value is checked: texts trimmed and cut, lists capped,
// words outside their sets replaced by defaults, times clamped to the
// file's length. What the evidence knows better (sound events, speakers,
// levels) never comes from the reply, and nothing in it is ever run.
//
// Character counts are user-perceived characters (grapheme clusters).
// Pure functions; any thread.

#include "Engine/Footage/FootageNotes.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Sound/SoundEvents.h"
#include "Engine/Speech/Transcript.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace IndexReply {

// The model every indexing request names and every record is stamped with.
inline const QString kModel = QStringLiteral("claude-haiku-4-5-20251001");
inline constexpr qint64 kVersion = 2;
// The latest time a moment or standout of a file of unknown length may
// have (about 115 days; no recording is longer): a later start drops the
// moment or standout, a later end is cut to it.
inline constexpr double kLatestTime = 10'000'000;

// Why indexing a file failed; `message()` is the text the outcome carries.
struct Failure : std::exception {
  enum class Kind { badModelOutput, noContent };
  Failure(Kind kind, QString payload = {});
  Kind kind;
  QString payload;  // badModelOutput: the reply's first 160 characters
  // "The model did not return a usable sidecar: <payload>" or
  // "Nothing to index: no frames, no speech, no sound."
  QString message() const;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

// The texts of the "text" blocks, joined with nothing between them.
QString replyText(const QJsonArray& contentBlocks);

// The object between the first "{" and the last "}" (after fence markers
// are dropped from a fenced reply); nullopt when there is none or it does
// not read as one JSON object.
std::optional<QJsonObject> extractJSON(const QString& text);

// The record of the model's object; `duration` ≤ 0: no known length.
// Never fails: a missing or mistyped value keeps its default.
FootageNotes::Intelligence parse(const QJsonObject& object, double duration);

// What the machine measured, which the record takes from here.
struct Evidence {
  QList<SoundEvents::Event> soundEvents;
  std::optional<Transcript> transcript;
  std::optional<Measure::AudioLevels> levels;
  std::optional<std::pair<double, double>> picture;  // IRE, saturation
  int speakers = 0;
};

// Adds the evidence's fields to a parsed record: at most 24 sound events and
// 12 of the transcriber's events ("scribe:<type>"), the speaker count when
// above 0, the measured values (always present), the model, version 2 and
// the indexing time.
void complete(FootageNotes::Intelligence& record, const Evidence& evidence);

// extractJSON, parse and complete over the reply blocks; throws
// Failure::badModelOutput when there is no object.
FootageNotes::Intelligence read(const QJsonArray& contentBlocks, double duration,
                                const Evidence& evidence);

}  // namespace IndexReply
