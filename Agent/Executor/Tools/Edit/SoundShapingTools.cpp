// "set_volume_envelope", "duck_audio" and "quantize_cuts_to_beats": gain
// envelopes drawn by hand or from the speech under a music bed, and cuts of
// the primary track rolled onto a music item's beat grid. Envelope times are
// seconds from the clip's own start on the timeline; levels are linear.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

using ToolOutput::fail;

using EditTools::Edit;
using ToolOutput::r3;

// ---- set_volume_envelope ---------------------------------------------------

QCoro::Task<ToolResult> setVolumeEnvelope(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  if (!idText) co_return fail(QStringLiteral("clipId required"));
  const ProjectState& state = store.state();
  const int video = EditTools::clipIndexByText(state, *idText);
  const int audio = video < 0 ? EditTools::audioIndexByText(state, *idText) : -1;

  if (ToolInput::boolean(input, QStringLiteral("clear")).value_or(false)) {
    if (video < 0 && audio < 0) co_return fail(QStringLiteral("Clip not found"));
    edit.apply(store, [&](ProjectState& s) {
      if (video >= 0)
        s.clips[video].gain.reset();
      else
        s.audio[audio].gain.reset();
    });
    co_return ToolResult::fromJson(QJsonObject{
        {"ok", true}, {"note", QStringLiteral("Envelope cleared — back to flat volume")}});
  }

  const QJsonValue pointsValue = input.value(QStringLiteral("points"));
  bool allObjects = pointsValue.isArray();
  for (const QJsonValue& v : pointsValue.toArray()) allObjects = allObjects && v.isObject();
  if (!allObjects || pointsValue.toArray().size() < 2)
    co_return fail(QStringLiteral("points required (at least 2), or clear: true"));
  QList<GainPoint> points;
  for (const QJsonValue& v : pointsValue.toArray()) {
    const QJsonObject p = v.toObject();
    const auto at = ToolInput::number(p, QStringLiteral("atSec"));
    const auto level = ToolInput::number(p, QStringLiteral("level"));
    if (!at || !level) continue;
    GainPoint g;
    g.t = *at < 0 ? 0 : *at;
    g.level = std::clamp(*level, 0.0, 1.5);
    g.curve = ToolInput::text(p, QStringLiteral("curve")).value_or(QStringLiteral("linear"));
    points.append(g);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const GainPoint& a, const GainPoint& b) { return a.t < b.t; });
  if (points.size() < 2) co_return fail(QStringLiteral("Each point needs atSec and level"));
  if (video < 0 && audio < 0) co_return fail(QStringLiteral("Clip not found"));

  const double length =
      video >= 0 ? state.clips.at(video).effectiveDuration() : state.audio.at(audio).sourceDuration;
  edit.apply(store, [&](ProjectState& s) {
    if (video >= 0)
      s.clips[video].gain = points;
    else
      s.audio[audio].gain = points;
  });
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"points", points.size()},
      {"clipDurationSeconds", r3(length)},
      {"note", QStringLiteral("Times are clip-local seconds; points beyond the clip's end are "
                              "clamped at render.")}});
}

// ---- duck_audio ------------------------------------------------------------

struct DialogSource {
  QUrl url;
  double sourceStart = 0;
  double sourceEnd = 0;
  double timelineStart = 0;
  double rate = 1;  // source seconds per timeline second (VideoClip::playRate)
};

struct Span {
  double start = 0;
  double end = 0;
};

QCoro::Task<ToolResult> duckAudio(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const int bedIndex = idText ? EditTools::audioIndexByText(store->state(), *idText) : -1;
  if (bedIndex < 0)
    co_return fail(QStringLiteral("clipId must be an audio timeline item (the music bed)"));
  const AudioClip bed = store->state().audio.at(bedIndex);
  const double bedStart = bed.timelineStart;
  const double bedEnd = bed.timelineEnd();
  const double bedVolume = bed.volume;
  const double length = bed.sourceDuration;

  const double duckLevel = std::clamp(
      ToolInput::number(input, QStringLiteral("duckLevel")).value_or(bedVolume * 0.3), 0.0, 1.5);
  const double attack =
      std::clamp(ToolInput::number(input, QStringLiteral("attackSec")).value_or(0.25), 0.05, 2.0);
  const double release =
      std::clamp(ToolInput::number(input, QStringLiteral("releaseSec")).value_or(0.4), 0.05, 3.0);
  const double mergeGap =
      std::clamp(ToolInput::number(input, QStringLiteral("mergeGapSec")).value_or(0.6), 0.0, 3.0);

  QList<DialogSource> sources;
  for (const VideoClip& c : store->state().clips) {
    if (c.isMuted || !(c.timelineEnd() > bedStart && c.timelineStart < bedEnd)) continue;
    sources.append({c.sourceURL, c.sourceStart, c.sourceStart + c.sourceDuration, c.timelineStart,
                    c.playRate()});
  }
  for (const AudioClip& a : store->state().audio) {
    if (a.id == bed.id || a.isMuted) continue;
    if (!(a.timelineEnd() > bedStart && a.timelineStart < bedEnd)) continue;
    if (a.name.startsWith(QStringLiteral("music:")) || a.name.startsWith(QStringLiteral("sfx:")))
      continue;
    sources.append(
        {a.sourceURL, a.sourceStart, a.sourceStart + a.sourceDuration, a.timelineStart, 1});
  }
  if (sources.isEmpty())
    co_return fail(
        QStringLiteral("Nothing that could carry speech overlaps this bed — is the dialog muted?"));

  // Transcripts one source after another: the cache first, the speech
  // service only for files without one.
  QList<Span> spans;
  const SoundAnalysisPort::Answers sound = SoundAnalysisPort::of(context);
  for (const DialogSource& source : sources) {
    std::optional<QList<SoundAnalysisPort::Word>> words = sound.cachedWords(source.url);
    if (!words) words = co_await sound.transcribe(source.url);
    if (!store)
      co_return fail(QStringLiteral("The project closed while ducking — nothing written."));
    if (!words) continue;
    for (const SoundAnalysisPort::Word& w : *words) {
      if (!(w.end > source.sourceStart && w.start < source.sourceEnd)) continue;
      const double tEnd = (std::min(w.end, source.sourceEnd) - source.sourceStart) / source.rate +
                          source.timelineStart;
      if (!(tEnd > bedStart)) continue;
      const double tStart =
          (std::max(w.start, source.sourceStart) - source.sourceStart) / source.rate +
          source.timelineStart;
      if (!(tStart < bedEnd)) continue;
      spans.append({std::max(tStart, bedStart), std::min(tEnd, bedEnd)});
    }
  }
  if (spans.isEmpty())
    co_return fail(QStringLiteral("No speech found over this bed (transcripts came back empty)"));

  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  QList<Span> merged;
  for (const Span& s : spans) {
    if (!merged.isEmpty() && s.start - merged.last().end < mergeGap)
      merged.last().end = std::max(merged.last().end, s.end);
    else
      merged.append(s);
  }
  QList<Span> kept;
  for (const Span& s : merged)
    if (s.end - s.start >= 0.3) kept.append(s);
  if (kept.isEmpty())
    co_return fail(
        QStringLiteral("Only sub-0.3s blips of speech over this bed — nothing worth ducking"));

  QList<Span> windows;  // clip-local seconds of the bed
  for (const Span& s : kept) {
    const Span w{s.start - bedStart - attack, s.end - bedStart + release};
    if (!windows.isEmpty() && w.start <= windows.last().end)
      windows.last().end = std::max(windows.last().end, w.end);
    else
      windows.append(w);
  }
  QList<GainPoint> points;
  const auto point = [](double t, double level) {
    GainPoint g;
    g.t = t;
    g.level = level;
    return g;
  };
  for (const Span& w : windows) {
    const double down = w.start + attack;
    const double up = w.end - release;
    if (w.start > 0) points.append(point(w.start, bedVolume));
    points.append(point(std::max(0.0, down), duckLevel));
    points.append(point(std::min(length, std::max(up, down + 0.05)), duckLevel));
    if (w.end < length) points.append(point(w.end, bedVolume));
  }
  if (points.first().t > 0.01 && points.first().level != bedVolume)
    points.prepend(point(0, bedVolume));
  if (points.last().t < length - 0.01 && points.last().level != bedVolume)
    points.append(point(length, bedVolume));

  // The bed may have gone while transcripts were fetched: then nothing is
  // written, and the result says so.
  if (EditTools::audioIndexByText(store->state(), *idText) < 0)
    co_return fail(QStringLiteral(
        "The music bed was removed while the speech under it was being read — nothing was "
        "ducked."));
  const Edit::Outcome outcome = edit.apply(*store, [&](ProjectState& s) {
    const int k = EditTools::audioIndexByText(s, *idText);
    if (k >= 0) s.audio[k].gain = points;
  });
  if (outcome == Edit::Outcome::cancelled)
    co_return fail(QStringLiteral("Ducking was stopped before it was written — nothing changed."));
  const double roundedLevel = r3(duckLevel);
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"spansDucked", kept.size()},
      {"points", points.size()},
      {"bedVolume", bedVolume},
      {"duckLevel", roundedLevel},
      {"note", QStringLiteral("The bed now dips to ") + ToolOutput::decimalText(roundedLevel) +
                   QStringLiteral(" under speech and swells back in the gaps. Re-run after any "
                                  "cut that moves dialog.")}});
}

// ---- quantize_cuts_to_beats --------------------------------------------------

const QString kNoGrid = QStringLiteral("Couldn't find a beat grid in that audio");

QCoro::Task<ToolResult> quantizeCutsToBeats(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const auto idText = ToolInput::idText(input, QStringLiteral("audioItemId"));
  const int musicIndex = idText ? EditTools::audioIndexByText(store->state(), *idText) : -1;
  if (musicIndex < 0)
    co_return fail(QStringLiteral("audioItemId must be a timeline audio item (the music)"));
  const AudioClip music = store->state().audio.at(musicIndex);

  std::optional<double> bpm;
  double downbeat = 0;
  for (const MediaAsset& asset : store->state().library) {
    if (asset.url != music.sourceURL) continue;
    bpm = asset.bpm;
    downbeat = asset.firstDownbeatSec.value_or(0);
    break;
  }
  // Filled into the library asset by the same change as the rolls, so one
  // undo takes the whole quantize back.
  std::optional<SoundAnalysisPort::BeatGrid> analysed;
  if (!bpm) {
    const auto analyse = SoundAnalysisPort::of(context).beatGrid;
    const QFuture<std::optional<SoundAnalysisPort::BeatGrid>> running =
        Workers::beats().run([analyse, url = music.sourceURL] { return analyse(url).grid; });
    analysed = co_await running;
    if (!store) co_return fail(kNoGrid);
    if (!analysed) co_return fail(kNoGrid);
    bpm = analysed->bpm;
    downbeat = analysed->firstDownbeatSec;
  }
  if (!(*bpm > 30)) co_return fail(QStringLiteral("No usable beat grid (bpm out of range)"));

  const double beat = 60.0 / *bpm;
  const double step =
      ToolInput::text(input, QStringLiteral("grid")) == QStringLiteral("bar") ? beat * 4 : beat;
  const double maxShift =
      std::clamp(ToolInput::number(input, QStringLiteral("maxShiftSec")).value_or(0.4), 0.05, 2.0);
  const double musicEnd = music.timelineEnd();
  const double from =
      std::max(ToolInput::number(input, QStringLiteral("fromSec")).value_or(music.timelineStart),
               music.timelineStart);
  const double to =
      std::min(ToolInput::number(input, QStringLiteral("toSec")).value_or(musicEnd), musicEnd);
  const double origin = music.timelineStart + (downbeat - music.sourceStart);

  int skipped = 0;
  QJsonArray shifts;
  const Edit::Outcome outcome = edit.apply(*store, [&](ProjectState& s) {
    if (analysed) {
      for (MediaAsset& asset : s.library) {
        if (asset.url != music.sourceURL) continue;
        asset.bpm = analysed->bpm;
        asset.firstDownbeatSec = analysed->firstDownbeatSec;
        break;
      }
    }
    QHash<QUrl, double> limits;
    for (const MediaAsset& asset : s.library)
      if (!limits.contains(asset.url)) limits.insert(asset.url, asset.duration);
    const QList<VideoClip> track = DocumentQueries::clipsOnTrack(s, 0);
    for (qsizetype k = 0; k + 1 < track.size(); ++k) {
      // Earlier rolls move this clip's end: read it again.
      const auto current = std::find_if(s.clips.begin(), s.clips.end(),
                                        [&](const VideoClip& c) { return c.id == track.at(k).id; });
      if (current == s.clips.end()) continue;
      const double cut = current->timelineEnd();
      if (!(from < cut && cut < to)) continue;
      const double target = origin + step * std::round((cut - origin) / step);
      const double delta = target - cut;
      if (std::abs(delta) <= 0.02) continue;
      if (std::abs(delta) > maxShift) {
        ++skipped;
        continue;
      }
      if (EditorOps::rollCut(track.at(k).id, delta, s, limits))
        shifts.append(
            QJsonObject{{"cutWasAt", r3(cut)}, {"cutNowAt", r3(target)}, {"shift", r3(delta)}});
      else
        ++skipped;
    }
  });
  if (outcome == Edit::Outcome::cancelled)
    co_return fail(
        QStringLiteral("The quantize was stopped before it was written — nothing changed."));
  co_return ToolResult::fromJson(QJsonObject{
      {"ok", true},
      {"bpm", r3(*bpm)},
      {"gridStepSeconds", r3(step)},
      {"cutsMoved", shifts.size()},
      {"cutsSkipped", skipped},
      {"shifts", shifts},
      {"note", shifts.isEmpty()
                   ? QStringLiteral("No cuts needed moving (already on grid, out of window, or "
                                    "beyond maxShiftSec).")
                   : QStringLiteral("Cuts rolled onto the grid; downstream timing unchanged. Do "
                                    "NOT run this on dialog sections — speech cuts stay "
                                    "speech-snapped.")}});
}

}  // namespace

namespace SoundShapingTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "set_volume_envelope",
          R"(Draws a volume automation curve on any clip's audio from points {atSec (clip-local seconds), level 0-1.5, curve "linear", "hold" or "sCurve"}, sorted or not. For manual rides: swells into a drop, music pulled up in a gap, a noisy passage ridden down. The envelope replaces the clip's flat volume; fades still apply at its edges. clear true removes the envelope and goes back to flat volume. For music under speech, duck_audio computes the envelope automatically.)",
          {string("clipId", R"(Video clip or audio item id)"),
           objectArray(
               "points",
               R"(Envelope points in clip-local seconds, sorted or not: atSec, level 0-1.5, curve)",
               {number("atSec", nullptr), number("level", nullptr),
                oneOf("curve", {"linear", "hold", "sCurve"}, nullptr)}),
           boolean("clear", R"(true removes the envelope (back to flat volume))")},
          {"clipId"}),
      {.body = setVolumeEnvelope, .chipLabel = fixed("Riding the volume")});
  table.add(
      tool(
          "duck_audio",
          R"(Ducks a music bed under speech automatically: reads the transcript of every dialogue item that overlaps the bed, finds the spoken spans, and writes a volume envelope that dips the bed during speech and swells it back in the gaps. Call it after the cut is settled and the bed is placed; re-running replaces the previous ducking. Defaults: duckLevel 30% of the bed's normal volume, attackSec 0.25, releaseSec 0.4.)",
          {string("clipId", R"(The music bed's audio item id)"),
           number("duckLevel", R"(Bed volume under speech; default 30% of its normal volume)"),
           number("attackSec", R"(Dip-down ramp, default 0.25)"),
           number("releaseSec", R"(Swell-back ramp, default 0.4)")},
          {"clipId"}),
      {.body = duckAudio,
       .timeLimit = 600,
       .chipLabel = fixed("Ducking the music under the speech")});
  table.add(
      tool(
          "quantize_cuts_to_beats",
          R"(Nudges cut points on V1 to the music's beat grid (the montage move). Given the music audio item, every V1 clip boundary in range moves to the nearest beat, or bar with grid "bar", within maxShiftSec (default 0.4); cuts further from the grid stay put. It moves boundaries by trimming, so the track stays packed. For b-roll and montage sections after assembling, NEVER for dialogue, where a beat-snapped cut would land mid-word; speech cuts stay snapped to speech. grid defaults to "beat".)",
          {string("audioItemId", R"(The music audio item whose grid to snap to)"),
           number("fromSec", R"(Only quantize cuts after this timeline second)"),
           number("toSec", R"(Only quantize cuts before this timeline second)"),
           oneOf("grid", {"beat", "bar"}, R"(Snap target; default beat)"),
           number("maxShiftSec",
                  R"(Max nudge per cut, default 0.4; cuts further from the grid stay put)")},
          {"audioItemId"}),
      {.body = quantizeCutsToBeats, .chipLabel = fixed("Snapping cuts to the beat")});
}

}  // namespace SoundShapingTools
