#include "Agent/Executor/ProjectSnapshot.h"

#include "Agent/Executor/SnapshotEntries.h"
#include "Agent/Executor/ToolOutput.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"

#include <QJsonArray>

#include <algorithm>

namespace ProjectSnapshot {

using ToolOutput::r3;

namespace {

constexpr qsizetype kBigLibrary = 50;
constexpr qsizetype kBigTimeline = 100;
constexpr qsizetype kMeasuredMotionClips = 20;

// The records of `list` in a stable order by `less`, as pointers into it:
// sorting never copies a record.
template <class List, class Less>
auto stableSorted(const List& list, Less less) {
  QList<const typename List::value_type*> items;
  items.reserve(list.size());
  for (const auto& item : list) items.append(&item);
  std::stable_sort(items.begin(), items.end(),
                   [&](const auto* a, const auto* b) { return less(*a, *b); });
  return items;
}

QJsonArray videoClips(const ProjectState& state) {
  const auto sorted = stableSorted(state.clips, [](const VideoClip& a, const VideoClip& b) {
    if (a.track != b.track) return a.track < b.track;
    return a.timelineStart < b.timelineStart;
  });
  QJsonArray out;
  for (const VideoClip* c : sorted) out.append(SnapshotEntries::videoClip(*c));
  return out;
}

QJsonArray markers(const ProjectState& state) {
  QJsonArray out;
  const auto sorted =
      stableSorted(state.markers, [](const Marker& a, const Marker& b) { return a.time < b.time; });
  for (const Marker* m : sorted)
    out.append(QJsonObject{{"id", uuidText(m->id)}, {"time", r3(m->time)}, {"name", m->name}});
  return out;
}

QJsonArray transitions(const ProjectState& state) {
  QJsonArray out;
  const auto sorted = stableSorted(
      state.transitions, [](const Transition& a, const Transition& b) { return a.time < b.time; });
  for (const Transition* t : sorted) {
    out.append(QJsonObject{{"id", uuidText(t->id)},
                           {"track", ToolOutput::videoTrackLabel(t->track)},
                           {"time", r3(t->time)},
                           {"duration", r3(t->duration)}});
  }
  return out;
}

std::optional<QJsonObject> brand(const ProjectState& state) {
  if (!state.brand) return std::nullopt;
  // Only the fields that are set; a kit with none set is not reported.
  const QJsonObject fields = state.brand->toJson();
  if (fields.isEmpty()) return std::nullopt;
  return fields;
}

}  // namespace

QString detailNote() {
  return QStringLiteral(
      "SUMMARY view (big project): per-caption text styles omitted. get_project_state {detail: "
      "\"full\"} exists but prefer the paged tools — full dumps of a project this size drown the "
      "conversation.");
}

QString offlineNote() {
  return QStringLiteral(
      "These clips are still on the timeline but their files aren't reachable, so they show black "
      "and play silent. Do NOT delete or replace them. Tell the user which drive to plug in (or "
      "that the files moved) — the app reconnects them automatically. Judge nothing about their "
      "picture or sound until they're back.");
}

QString lookNote() {
  return QStringLiteral(
      "The user SHOWED qor this look. Cut lengths, grades, and text styles should follow it "
      "unless they say otherwise.");
}

QString librarySummary(qsizetype assetCount) {
  return QString::number(assetCount) +
         QStringLiteral(
             " assets — page with get_media_library {offset, limit}; saved knowledge via "
             "get_footage_notes {all: true}");
}

bool isBig(const ProjectState& state) {
  return state.library.size() > kBigLibrary ||
         state.clips.size() + state.motions.size() + state.audio.size() > kBigTimeline;
}

QJsonObject build(const ProjectState& state, const SnapshotSources& sources,
                  const std::optional<QString>& detail) {
  const bool askedFull = detail == QStringLiteral("full");
  const bool askedSummary = detail == QStringLiteral("summary");
  const bool summary = askedSummary || (!askedFull && isBig(state));
  const bool measure = askedFull || state.motions.size() <= kMeasuredMotionClips;

  const QSizeF render = canvasRatioRenderSize(state.ratio);
  QJsonObject o{
      {"projectName", state.name},
      {"magneticPrimary", sources.magneticPrimary},
      {"canvasRatio", canvasRatioRawValue(state.ratio)},
      {"renderSize",
       QJsonObject{{"width", qRound64(render.width())}, {"height", qRound64(render.height())}}},
      {"playheadSeconds", r3(sources.playheadSeconds)},
      {"totalDurationSeconds", r3(DocumentQueries::totalDuration(state))},
      {"isPlaying", sources.isPlaying},
      {"videoTrackCount", state.videoTrackCount},
      {"audioTrackCount", state.audioTrackCount},
      {"clips", videoClips(state)},
  };
  QJsonArray motions;
  for (const MotionClip& m : state.motions)
    motions.append(SnapshotEntries::motionClip(m, state.ratio, !summary, measure, sources));
  o.insert("motionClips", motions);
  QJsonArray audio;
  for (const AudioClip& a : state.audio) audio.append(SnapshotEntries::audioClip(a));
  o.insert("audio", audio);

  if (!state.markers.isEmpty()) o.insert("markers", markers(state));
  if (!state.transitions.isEmpty()) o.insert("transitions", transitions(state));
  if (state.inPoint) o.insert("inPoint", r3(*state.inPoint));
  if (state.outPoint) o.insert("outPoint", r3(*state.outPoint));

  if (summary) {
    o.insert("library", librarySummary(state.library.size()));
    o.insert("detailNote", detailNote());
  } else {
    QJsonArray library;
    for (const MediaAsset& a : state.library) library.append(SnapshotEntries::asset(a));
    o.insert("library", library);
  }

  if (!state.voiceProfiles.isEmpty()) {
    QJsonArray voices;
    for (const VoiceProfile& v : state.voiceProfiles)
      voices.append(QJsonObject{{"id", uuidText(v.id)}, {"name", v.name}, {"voiceId", v.voiceId}});
    o.insert("voiceProfiles", voices);
  }
  if (const auto kit = brand(state)) o.insert("brand", *kit);
  if (state.styleProfileID && sources.lookByID) {
    if (const auto look = sources.lookByID(*state.styleProfileID))
      o.insert("activeLook", SnapshotEntries::look(*look));
  }
  if (!sources.offline.offlineURLs.isEmpty())
    o.insert("offlineMedia", SnapshotEntries::offlineMedia(state, sources.offline));
  return o;
}

}  // namespace ProjectSnapshot
