#pragma once
// The export benchmark timeline, for clips of `span` seconds (2.5 by
// default): A 0–span and B span–2·span on one track with a 1 s dissolve at
// their cut (each has half a second of media to spare on that side, so A's
// and B's files last span + 0.5 s; the composition build lays the
// dissolve), C from 2·span for `last` seconds (2 by default), and a title
// over the last 3 s on the track above (white Noto Sans, 96 px at 1080
// lines, centred: drawtext's "Sans" at fontsize 96 here). The ffmpeg
// command's xfade at offset span − 0.5 followed by concat renders the same
// cut. Used by ExportBench and by the export pipeline's test.

#include "Engine/Model/ProjectState.h"
#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace ExportTimeline {

// Seconds of the timeline.
inline double totalSeconds(double span = 2.5, double last = 2.0) { return 2 * span + last; }

inline ProjectState document(const QString& a, const QString& b, const QString& c,
                             double span = 2.5, double last = 2.0) {
  const auto video = [](const QString& path, double at, double from, double seconds) {
    VideoClip v;
    v.sourceURL = QUrl::fromLocalFile(path);
    v.timelineStart = at;
    v.sourceStart = from;
    v.sourceDuration = seconds;
    return v;
  };
  ProjectState state;
  state.clips = {video(a, 0, 0, span), video(b, span, 0.5, span), video(c, 2 * span, 0, last)};
  Transition dissolve;
  dissolve.track = 0;
  dissolve.time = span;
  dissolve.duration = 1;
  state.transitions = {dissolve};
  MotionClip title;
  title.spec = MotionSpec::fromJson(
      JsonReader(QJsonObject{{"durationSeconds", 3},
                             {"background", "transparent"},
                             {"layers", QJsonArray{QJsonObject{{"kind", "text"},
                                                               {"text", "The benchmark"},
                                                               {"fontName", "Noto Sans"},
                                                               {"fontWeight", "regular"},
                                                               {"colorHex", "#FFFFFF"},
                                                               {"sizeRel", 96.0 / 1080.0}}}}}));
  title.timelineStart = totalSeconds(span, last) - 3;
  title.track = 1;
  state.motions = {title};
  state.videoTrackCount = 2;
  return state;
}

}  // namespace ExportTimeline
