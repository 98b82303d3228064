#pragma once
// A motion-graphics item on a video track: the document plus its timeline
// placement. Its length is derived from the document (`duration`).

#include "Engine/Model/ClipLabel.h"
#include "Engine/Model/MotionSpec.h"
#include "Engine/Model/RecordList.h"
#include "Engine/Model/SubjectMaskMode.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;
class JsonTextWriter;

struct MotionClip {
  QUuid id = QUuid::createUuid();
  QString name;
  QString prompt;  // the request the clip was made from
  MotionSpec spec;
  double timelineStart = 0;  // seconds
  // Video-track index, 0 is the bottom track; the same 64-bit numbering as
  // VideoClip::track.
  qint64 track = 0;
  ClipLabel label = ClipLabel::none;
  // Present: drawn behind the subject of the footage below, cut out by a
  // matte of this mode.
  std::optional<SubjectMaskMode> behindSubject;

  // Seconds on the timeline: the spec's duration, at least 0.2 (NaN gives 0.2).
  double duration() const;
  double timelineEnd() const { return timelineStart + duration(); }

  bool operator==(const MotionClip&) const = default;

  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;  // toJson()'s text
  // Requires "name" and "spec"; a missing "id" gives a fresh id on every read.
  static MotionClip fromJson(const JsonReader& reader);
};

// The shared blocks a copy or a release of the record counts, asked for
// ahead of a pass over many records (see RecordList).
inline void prefetchSharedMembers(const MotionClip& c) {
  RecordPrefetch::shared(c.name);
  RecordPrefetch::shared(c.prompt);
  RecordPrefetch::shared(c.spec.background);
  RecordPrefetch::shared(c.spec.layers);
  RecordPrefetch::shared(c.spec.controls);
}
