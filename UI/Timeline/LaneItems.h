#pragma once
// Which timeline items the lanes build, and which the rubber band touches.
//
// LaneItemIndex holds, per lane, the items of one document sorted by start
// with the running maximum of their ends, so the items overlapping a window
// of time (lo < end and start < hi, strictly) are found by a binary search
// and a walk over just those items, however long the document. Built once
// per document value; querying never copies a record.
//
// An item's span: a video clip from timelineStart for its timeline length
// (sourceDuration / speed, or sourceDuration when speed is not above 0), a
// motion clip for max(durationSeconds, 0.2), an audio clip for
// sourceDuration.

#include "Engine/EditorState/TimelineMetrics.h"
#include "UI/Timeline/TimelineBodyGeometry.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <vector>

struct ProjectState;

class LaneItemIndex {
 public:
  enum class Kind { video, motion, audio };
  struct Item {
    Kind kind = Kind::video;
    int index = 0;  // position in the document's list of that kind
    QUuid id;
    double start = 0;
    double end = 0;
  };

  LaneItemIndex() = default;
  explicit LaneItemIndex(const ProjectState& state);

  // Items of a video lane (video and motion clips) or an audio lane that
  // overlap `window`, by start. Empty for a lane without items.
  QList<Item> built(const TimelineMetrics::Lane& lane,
                    const TimelineBodyGeometry::TimeRange& window) const;
  // All lanes of `metrics` together.
  QList<Item> built(const TimelineMetrics& metrics,
                    const TimelineBodyGeometry::TimeRange& window) const;

 private:
  struct LaneList {
    std::vector<Item> items;      // by start
    std::vector<double> maxEnds;  // maxEnds[i] = max end of items[0...i]
  };
  const LaneList* list(const TimelineMetrics::Lane& lane) const;

  std::vector<LaneList> video_;  // by track
  std::vector<LaneList> audio_;
};

// The ids of every video, motion and audio clip of the document, on any
// track, whose block rectangle in lane coordinates intersects `rect` with
// positive area. Locks and the built window play no part.
QSet<QUuid> marqueeHits(const QRectF& rect, const TimelineMetrics& metrics,
                        const ProjectState& state);
