#pragma once
// A sound clip on a numbered audio track. Its timeline length is its source
// duration (audio clips have no speed of their own).

#include "Engine/Model/ClipLabel.h"
#include "Engine/Model/GainPoint.h"
#include "Engine/Model/RecordList.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonTextWriter;

struct AudioClip {
  QUuid id = QUuid::createUuid();
  QString name;
  QUrl sourceURL;
  double sourceStart = 0;     // in point within the media, seconds
  double sourceDuration = 0;  // length used, also the timeline length
  double timelineStart = 0;
  qint64 track = 0;   // 0 = first audio track
  double volume = 1;  // linear
  double gainDb = 0;
  bool isMuted = false;
  double fadeIn = 0;                     // seconds
  double fadeOut = 0;                    // seconds
  std::optional<QList<GainPoint>> gain;  // absent = flat; an empty list stays empty
  std::optional<QUuid> linkID;
  ClipLabel label = ClipLabel::none;
  // An audition not yet kept. Written, but never read back: always false
  // after a read.
  bool isProvisional = false;

  double timelineEnd() const { return timelineStart + sourceDuration; }

  bool operator==(const AudioClip&) const = default;
  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // "name", "sourceURL" and "sourceDuration" required; "sourceStart" is 0
  // when missing.
  static AudioClip fromJson(const JsonReader& reader);
};

// The shared blocks a copy or a release of the record counts, asked for
// ahead of a pass over many records (see RecordList).
inline void prefetchSharedMembers(const AudioClip& c) {
  RecordPrefetch::shared(c.name);
  RecordPrefetch::shared(c.sourceURL);
  RecordPrefetch::shared(c.gain);
}
