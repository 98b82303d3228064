// "insert_at", "replace_audio" and "close_gaps": structural changes of a
// finished cut, each one undo step. "insert_at" is all or nothing: every
// clip lands where stated or the document stays exactly as it was.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Model/ModelJson.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

using ToolOutput::fail;

using EditTools::Edit;
using ToolOutput::r3;

struct Pending {
  QString name;
  QUrl url;
  double start = 0;
  double duration = 0;
};

// A JSON value written as text for a message: strings as they are.
QString valueText(const QJsonValue& v) {
  if (v.isUndefined()) return QStringLiteral("?");
  if (v.isString()) return v.toString();
  if (v.isDouble()) return ToolOutput::decimalText(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isNull()) return QStringLiteral("null");
  return QString::fromUtf8(v.isArray()
                               ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QCoro::Task<ToolResult> insertAt(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) co_return fail(QStringLiteral("atSeconds required"));
  const QJsonValue itemsValue = input.value(QStringLiteral("items"));
  bool allObjects = itemsValue.isArray() && !itemsValue.toArray().isEmpty();
  for (const QJsonValue& v : itemsValue.toArray()) allObjects = allObjects && v.isObject();
  if (!allObjects)
    co_return fail(QStringLiteral("items required: [{mediaId, sourceStartSec, durationSec}]"));
  const qint64 track =
      std::clamp<qint64>(ToolInput::integer(input, QStringLiteral("track")).value_or(0), 0, 7);
  if (store.state().lockedVideoTracks.contains(track))
    co_return fail(QStringLiteral("Track ") + ToolOutput::videoTrackLabel(track) +
                   QStringLiteral(" is locked"));

  QList<Pending> pending;
  for (const QJsonValue& v : itemsValue.toArray()) {
    const QJsonObject item = v.toObject();
    const auto mediaId = ToolInput::text(item, QStringLiteral("mediaId"));
    const int a = mediaId ? EditTools::assetIndexByText(store.state(), *mediaId) : -1;
    if (a < 0)
      co_return fail(QStringLiteral("No library asset with id ") +
                     valueText(item.value(QStringLiteral("mediaId"))));
    const MediaAsset& asset = store.state().library.at(a);
    if (!asset.hasVideo)
      co_return fail(asset.name +
                     QStringLiteral(" has no video — place sounds with add_media_to_timeline"));
    const double start =
        std::clamp(ToolInput::number(item, QStringLiteral("sourceStartSec")).value_or(0), 0.0,
                   std::max(0.0, asset.duration - 0.1));
    const double remaining = asset.duration - start;
    const auto asked = ToolInput::number(item, QStringLiteral("durationSec"));
    const double duration = asked ? std::min(std::max(0.1, *asked), remaining) : remaining;
    pending.append({asset.name, asset.url, start, duration});
  }
  double total = 0;
  for (const Pending& p : pending) total += p.duration;
  const bool ripple = ToolInput::boolean(input, QStringLiteral("ripple")).value_or(true);

  QString refusal;
  QJsonArray placed;
  double opened = 0;
  const Edit::Outcome outcome = edit.apply(store, [&](ProjectState& s) {
    const ProjectState kept = s;
    if (ripple && total > 0) opened = EditorOps::ripple(*at, total, {}, s);
    double t = *at;
    for (const Pending& p : pending) {
      VideoClip clip;
      clip.name = p.name;
      clip.sourceURL = p.url;
      clip.sourceStart = p.start;
      clip.sourceDuration = p.duration;
      clip.timelineStart = t;
      clip.track = track;
      const double legal =
          EditorOps::nearestFreeStart(t, p.duration, DocumentQueries::occupiedSpans(s, track));
      if (!(std::abs(legal - t) < 0.01)) {
        refusal = p.name + QStringLiteral(" could not land at ") + ToolOutput::decimalText(r3(t)) +
                  QStringLiteral("s — that spot is occupied.");
        s = kept;
        placed = {};
        return;
      }
      s.clips.append(clip);
      placed.append(QJsonObject{{"name", p.name},
                                {"clipId", uuidText(clip.id)},
                                {"timelineStart", r3(t)},
                                {"timelineEnd", r3(t + p.duration)}});
      t += p.duration;
    }
    // A clip laid on a track the document does not show yet brings it.
    s.videoTrackCount = std::max(s.videoTrackCount, track + 1);
  });
  if (!refusal.isEmpty())
    co_return ToolResult::fromJson(
        QJsonObject{{"error", refusal}, {"note", QStringLiteral("Nothing was changed.")}});
  if (outcome == Edit::Outcome::cancelled)
    co_return fail(QStringLiteral("The insert was stopped before it applied — nothing changed."));

  const QString count = QString::number(placed.size());
  const QString atText = ToolOutput::decimalText(r3(*at));
  const QString note =
      ripple ? QStringLiteral("Gap opened at ") + atText + QStringLiteral("s and ") + count +
                   QStringLiteral(" clip(s) laid down; everything after moved right by ") +
                   ToolOutput::decimalText(r3(total)) + QStringLiteral("s.")
             : count + QStringLiteral(" clip(s) laid down at ") + atText +
                   QStringLiteral("s into free space; nothing else moved (ripple off).");
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true}, {"placed", placed}, {"openedSec", r3(ripple ? opened : 0.0)}, {"note", note}});
}

QCoro::Task<ToolResult> replaceAudio(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const int i = idText ? EditTools::clipIndexByText(store.state(), *idText) : -1;
  if (i < 0) co_return fail(QStringLiteral("clipId not found"));
  const VideoClip clip = store.state().clips.at(i);
  if (DocumentQueries::isItemLocked(store.state(), clip.id))
    co_return fail(QStringLiteral("That clip's track is locked"));

  std::optional<QUrl> replacement;
  if (const auto mediaId = ToolInput::text(input, QStringLiteral("mediaId"))) {
    const int a = EditTools::assetIndexByText(store.state(), *mediaId);
    if (a >= 0) replacement = store.state().library.at(a).url;
  }
  if (!replacement) {
    if (const auto path = ToolInput::text(input, QStringLiteral("path"))) {
      const QString expanded = FileTools::expandTilde(*path);
      // Judged before it is looked at: a refused path is answered the same
      // whether or not anything is there.
      if (const auto refused = FileTools::refusal(expanded, store.state()))
        co_return ToolResult::fromJson(FileTools::refusalResult(*refused));
      const QUrl url = QUrl::fromLocalFile(QFileInfo(expanded).absoluteFilePath());
      if (!QFileInfo(url.toLocalFile()).isFile())
        co_return fail(QStringLiteral("No file at ") + url.toLocalFile());
      replacement = url;
    }
  }
  if (!replacement) co_return fail(QStringLiteral("Pass path or mediaId for the replacement"));

  const double sourceStart =
      std::max(0.0, ToolInput::number(input, QStringLiteral("sourceStartSec")).value_or(0));
  const double gain =
      std::clamp(ToolInput::number(input, QStringLiteral("gainDb")).value_or(0), -60.0, 40.0);
  const QUuid link = clip.linkID.value_or(QUuid::createUuid());
  AudioClip sound;
  sound.name = QFileInfo(replacement->path()).completeBaseName();
  sound.sourceURL = *replacement;
  sound.sourceStart = sourceStart;
  sound.sourceDuration = clip.effectiveDuration();
  sound.timelineStart = clip.timelineStart;
  sound.gainDb = gain;
  sound.linkID = link;
  const Edit::Outcome outcome = edit.apply(store, [&](ProjectState& s) {
    const auto k = std::find_if(s.clips.begin(), s.clips.end(),
                                [&](const VideoClip& c) { return c.id == clip.id; });
    if (k == s.clips.end()) return;
    const qsizetype index = k - s.clips.begin();
    s.clips[index].isMuted = true;
    s.clips[index].linkID = link;
    if (clip.linkID) {
      for (qsizetype j = 0; j < s.audio.size(); ++j) {
        if (s.audio.at(j).linkID != clip.linkID) continue;
        s.audio[j].isMuted = true;
        s.audio[j].volume = 0;
        break;
      }
    }
    sound.track = EditorOps::freeAudioTrack(sound.timelineStart, sound.sourceDuration, 0, s);
    s.audioTrackCount = std::max(s.audioTrackCount, sound.track + 1);
    s.audio.append(sound);
  });
  if (outcome != Edit::Outcome::changed)
    co_return fail(
        QStringLiteral("The replacement was stopped before it applied — nothing changed."));
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"audioItemId", uuidText(sound.id)},
      {"note", QStringLiteral("Replacement placed under ") + clip.name +
                   QStringLiteral(" and linked; the original sound is muted, not deleted.")}});
}

QCoro::Task<ToolResult> closeGaps(ToolContext context, QJsonObject) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  if (store.state().lockedVideoTracks.contains(0))
    co_return fail(QStringLiteral(
        "V1 is locked, so it rejects edits. Call set_track_lock {kind:'video', track:0, "
        "locked:false} to open it, then close the gaps — and tell the user you unlocked it."));
  const qsizetype before = TimelineLint::v1Gaps(store.state()).size();
  // Closing the gaps is what the caller asked for, whatever the magnet says.
  edit.apply(store, [](ProjectState& s) { EditorOps::packPrimary(s, {.magnetic = true}); });
  const qsizetype after = TimelineLint::v1Gaps(store.state()).size();
  co_return ToolResult::fromJson(
      QJsonObject{{"ok", true},
                  {"gapsClosed", before - after},
                  {"gapsRemaining", after},
                  {"totalDurationSeconds", r3(DocumentQueries::totalDuration(store.state()))},
                  {"note", QStringLiteral("Primary track packed; linked audio followed.")}});
}

}  // namespace

namespace InsertReplaceGapTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "insert_at",
          R"(Inserts media into a finished cut at a given timeline second: opens a gap by pushing everything after it to the right, then lays the clips down back to back in the order given. ATOMIC: either every clip lands where stated or nothing moves at all. This is the tool for adding a section to an edit the user likes. Never shift clips by hand with move_clip for this: move_clip clamps silently when a destination is occupied, so a long shift half-succeeds, leaves holes and clips out of order, and still reports success. Each item is {mediaId, sourceStartSec?, durationSec?}. The result says where each one landed. ripple false fails rather than overwrite.)",
          {number("atSeconds", R"(Timeline second to open the gap at)"),
           array("items", "object",
                 R"(Clips to lay down in order: [{mediaId, sourceStartSec, durationSec}])"),
           number("track", R"(Video track, 0 = V1 (default 0))"),
           boolean(
               "ripple",
               R"(Push later clips right to make room (default true). False fails rather than overwriting.)")},
          {"atSeconds", "items"}),
      {.body = insertAt});
  table.add(
      tool(
          "replace_audio",
          R"(Swaps the sound on a clip for another file in one call, keeping its position and length. It replaces the sequence unlink_clip, delete_clips, add_media_to_timeline, link_clips: for example after a take was repaired outside qor, or to drop a cleaner recording under the same picture. Give the replacement as path or mediaId. gainDb (-60..+40) trims it as it lands; sourceStartSec (default 0) picks where in it to start.)",
          {string("clipId", R"(The video clip whose audio to replace)"),
           string("path", R"(Absolute path to the replacement audio or video file)"),
           string("mediaId", R"(Or a library asset id)"),
           number("sourceStartSec", R"(Where to start in the replacement (default 0))"),
           number("gainDb", R"(Level trim for the replacement, -60..+40)")},
          {"clipId"}),
      {.body = replaceAudio});
  table.add(
      tool(
          "close_gaps",
          R"(Closes every gap on the primary video track: all clips, with their linked audio, pack to the left into one continuous sequence. Call it after cutting and always before declaring an edit done.)",
          {}),
      {.body = closeGaps, .chipLabel = fixed("Closing the gaps")});
}

}  // namespace InsertReplaceGapTools
