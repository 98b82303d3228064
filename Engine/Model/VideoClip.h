#pragma once
// A picture clip on a numbered video track, with its sound settings, picture
// settings, effect stack and generation record.

#include "Engine/Model/BlendMode.h"
#include "Engine/Model/ClipEffect.h"
#include "Engine/Model/ClipLabel.h"
#include "Engine/Model/ClipTransform.h"
#include "Engine/Model/GainPoint.h"
#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/RecordList.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonTextWriter;

// The generation request behind a generated video clip.
struct GenVideoSpec {
  QString prompt;
  qint64 durationSec = 0;  // whole seconds
  QString model;

  bool operator==(const GenVideoSpec&) const = default;
  QJsonObject toJson() const;
  // All three keys required; a fractional "durationSec" fails.
  static GenVideoSpec fromJson(const JsonReader& reader);
};

struct VideoClip {
  QUuid id = QUuid::createUuid();
  QString name;
  QUrl sourceURL;
  double sourceStart = 0;     // in point within the media, seconds
  double sourceDuration = 0;  // length of media used, seconds
  double timelineStart = 0;
  qint64 track = 0;  // 0 is the bottom (primary) video track
  double speed = 1;  // playback rate
  bool isMuted = false;
  double volume = 1;  // linear
  double gainDb = 0;
  double fadeIn = 0;                     // seconds
  double fadeOut = 0;                    // seconds
  std::optional<QList<GainPoint>> gain;  // absent = flat; an empty list stays empty
  double opacity = 1;
  BlendMode blendMode = BlendMode::normal;
  // Base grade. Older documents hold their whole grade here; it mirrors the
  // last primary grade written through setPrimaryGrade.
  GradeSettings grade;
  QList<ClipEffect> effects;  // applied in order
  std::optional<QUuid> linkID;
  ClipLabel label = ClipLabel::none;
  std::optional<ClipTransform> transform;  // absent = fitted, centred, unrotated
  // An audition placed by a generation tool and not yet kept. Written, but
  // never read back: always false after a read.
  bool isProvisional = false;
  std::optional<GenVideoSpec> genSpec;

  // The rate the clip plays its media at: `speed` when it is positive,
  // otherwise 1 (0, negative or NaN speeds play, and are measured, at 1).
  double playRate() const { return speed > 0 ? speed : 1; }
  // The media second shown at timeline second `t`, and the timeline second
  // that shows media second `source` (neither is clamped to the clip).
  double sourceTime(double t) const { return sourceStart + (t - timelineStart) * playRate(); }
  double timelineTime(double source) const {
    return timelineStart + (source - sourceStart) / playRate();
  }
  // Timeline length: sourceDuration / playRate().
  double effectiveDuration() const { return sourceDuration / playRate(); }
  double timelineEnd() const { return timelineStart + effectiveDuration(); }

  // The primary grade effect is the first `grade` entry without a mask
  // (enabled and amount play no part). primaryGrade() is its settings, or
  // `grade` when there is no such entry or it has none.
  GradeSettings primaryGrade() const;
  // Writes `g` into the primary grade effect; without one, a non-neutral `g`
  // gets a new maskless grade entry at the front of the stack. `grade` is
  // set to `g` in every case.
  void setPrimaryGrade(const GradeSettings& g);
  std::optional<QUuid> primaryGradeID() const;
  // The stack without entries that leave the picture unchanged, in order.
  QList<ClipEffect> activeEffects() const;

  bool operator==(const VideoClip&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // "name", "sourceURL", "sourceStart" and "sourceDuration" required. An
  // empty stack with a non-neutral grade reads as one grade entry holding a
  // copy of the grade (documents from before effect stacks).
  static VideoClip fromJson(const JsonReader& reader);
};

// The shared blocks a copy or a release of the record counts, asked for
// ahead of a pass over many records (see RecordList).
inline void prefetchSharedMembers(const VideoClip& c) {
  RecordPrefetch::shared(c.name);
  RecordPrefetch::shared(c.sourceURL);
  RecordPrefetch::shared(c.gain);
  RecordPrefetch::shared(c.effects);
}

// A new maskless, enabled, full-strength grade entry with a fresh id.
ClipEffect makeGradeEffect(const GradeSettings& grade);
