#pragma once
// The export benchmark timeline: A 0–2.5 s and B 2.5–5 s on one track with a
// 1 s dissolve at their cut (each has half a second of media to spare on that
// side; the composition build lays the dissolve), C 5–7 s, and a title over
// the last 3 s on the track above. The ffmpeg command's xfade at offset 2
// followed by concat renders the same cut. Used by ExportBench and by the
// export pipeline's test.

#include "Engine/Model/ProjectState.h"
#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace ExportTimeline {

inline ProjectState document(const QString& a, const QString& b, const QString& c) {
  const auto video = [](const QString& path, double at, double from, double seconds) {
    VideoClip v;
    v.sourceURL = QUrl::fromLocalFile(path);
    v.timelineStart = at;
    v.sourceStart = from;
    v.sourceDuration = seconds;
    return v;
  };
  ProjectState state;
  state.clips = {video(a, 0, 0, 2.5), video(b, 2.5, 0.5, 2.5), video(c, 5, 0, 2)};
  Transition dissolve;
  dissolve.track = 0;
  dissolve.time = 2.5;
  dissolve.duration = 1;
  state.transitions = {dissolve};
  MotionClip title;
  title.spec = MotionSpec::fromJson(JsonReader(QJsonObject{
      {"durationSeconds", 3},
      {"background", "transparent"},
      {"layers", QJsonArray{QJsonObject{{"kind", "text"}, {"text", "The benchmark"}}}}}));
  title.timelineStart = 4;
  title.track = 1;
  state.motions = {title};
  state.videoTrackCount = 2;
  return state;
}

}  // namespace ExportTimeline
