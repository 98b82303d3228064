// "assemble_from_story": story beats into placed clips, one beat at a time.
//
// Working state of one call: the cursor (start and end of the last placed V1
// beat, both the call's start time at first), the spans chosen so far (file
// and closed range of source seconds) and the placed and missed records in
// beat order. A span counts as used from the moment it is chosen, before
// the import or placement, so a later beat never takes an overlapping span
// of a file whose import failed.
//
// "ok" is true only when something was placed and no placed record carries
// an error: a placement that failed is reported in its record, and the call
// does not claim success for it.

#include "Agent/Executor/Tools/Footage/PaperEdit.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/CancelSignal.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Platform/Deadline.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Telemetry/CrashSentry.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace PaperEdit {

namespace {

using ToolOutput::json;

double r2(double x) { return Decimals::round(x, 2); }

const QString kPlacement = QStringLiteral("add_media_to_timeline");

QJsonObject alternateRecord(const MomentSearch::Moment& m) {
  return {{"name", m.url.fileName()},
          {"path", m.url.toLocalFile()},
          {"startSec", r2(m.start)},
          {"why", QJsonArray::fromStringList(m.why)}};
}

QJsonObject missedRecord(const Beat& beat, const QString& reason) {
  return {{"beat", beat.index}, {"intent", beat.intent}, {"reason", reason}};
}

const MediaAsset* assetAt(const ProjectState& state, const QUrl& url) {
  for (const MediaAsset& a : state.library)
    if (a.url == url) return &a;
  return nullptr;
}

// The result of a call: what was placed, what was missed, and the note.
QJsonObject outcome(const QJsonArray& placed, const QJsonArray& missed) {
  bool landed = false;
  bool failed = false;
  for (const QJsonValue& record : placed) {
    const QJsonObject r = record.toObject();
    if (r.contains("error"))
      failed = true;
    else if (r.contains("timelineStart"))
      landed = true;
  }
  const QString note =
      landed ? QStringLiteral(
                   "Each beat lists alternates — offer them if the user wants a "
                   "different take. Tighten with trim_clip; captions and music as usual.")
             : QStringLiteral(
                   "Nothing was placed. Loosen the beats, attach the drive with "
                   "attach_source, or wait for the index (find_moments reports "
                   "coverage).");
  return {
      {"ok", !placed.isEmpty() && !failed}, {"placed", placed}, {"missed", missed}, {"note", note}};
}

QJsonObject stopped(const QJsonArray& placed, const QJsonArray& missed) {
  if (placed.isEmpty()) return EditTools::stoppedError();
  QJsonObject out = outcome(placed, missed);
  out.insert("ok", false);
  out.insert("error", QStringLiteral("The call was stopped: the beats listed as placed stay on "
                                     "the timeline, the rest were not placed."));
  return out;
}

double probeLength(const QUrl& file) {
  const MediaResult<MediaInfo> info = MediaProbe::probe(file.toLocalFile());
  if (!info || !info->durationValid) return 0;
  return info->duration;
}

}  // namespace

std::optional<Beat> readBeat(int index, const QJsonObject& beat) {
  const QJsonValue intent = beat.value("intent");
  if (!intent.isString()) return std::nullopt;
  Beat b;
  b.index = index;
  b.intent = intent.toString().trimmed();
  if (b.intent.isEmpty()) return std::nullopt;
  const QJsonValue seconds = beat.value("seconds");
  if (seconds.isDouble() && std::isfinite(seconds.toDouble()))
    b.seconds = std::max(seconds.toDouble(), kShortestBeat);
  if (beat.value("said").isString()) b.said = beat.value("said").toString();
  const QJsonValue track = beat.value("track");
  if (track.isDouble() && std::trunc(track.toDouble()) >= 1) b.track = 1;
  if (beat.value("source").isString()) b.source = beat.value("source").toString();
  return b;
}

std::optional<Span> fit(const MomentSearch::Moment& moment, double length, double duration) {
  const double span = moment.end - moment.start;
  if (span >= length && moment.said) {
    const Span spoken{moment.start, std::min(moment.start + length, duration)};
    if (spoken.end <= spoken.start) return std::nullopt;
    return spoken;
  }
  const double first =
      span >= length
          ? std::max(moment.start, std::min(moment.end - length, moment.peak - length / 2))
          : moment.peak - length / 2;
  const double start = std::max(std::min(first, duration - length), 0.0);
  const Span fitted{start, std::min(start + length, duration)};
  if (fitted.end <= fitted.start) return std::nullopt;
  return fitted;
}

bool overlaps(const Span& a, const Span& b) { return !(a.start > b.end) && !(b.start > a.end); }

Services defaultServices() {
  Services s;
  s.search = MomentSearch::moments;
  s.probe = probeLength;
  return s;
}

QCoro::Task<double> duration(Services s, QUrl file) {
  QFuture<double> probing = QtConcurrent::run([probe = s.probe, file] { return probe(file); });
  QCoro::Task<std::optional<double>> waiting = Deadline::resultWithin(probing, s.probeDeadline);
  const std::optional<double> seconds = co_await std::move(waiting);
  if (!seconds || !std::isfinite(*seconds)) co_return 0.0;
  co_return *seconds;
}

QCoro::Task<ToolResult> assembleFromStory(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const std::shared_ptr<CancelSignal> cancel = ToolCallCancel::current();
  const QString usage = QStringLiteral("beats required: [{intent, seconds, said?, track?}]");
  const QJsonValue given = input.value("beats");
  if (!given.isArray() || given.toArray().isEmpty()) co_return json(ToolOutput::error(usage));
  const QJsonArray beats = given.toArray();
  for (const QJsonValue& b : beats)
    if (!b.isObject()) co_return json(ToolOutput::error(usage));
  const bool transcribe = input.value("transcribe").toBool(false);

  QPointer<ProjectStore> store(context.store);
  const ToolServices& with = ToolServices::of(context);
  const QJsonValue at = input.value("atSeconds");
  const double startAt =
      at.isDouble() ? at.toDouble() : DocumentQueries::endOfTrack(store->state(), 0);
  double lastStart = startAt;  // the last placed V1 beat
  double lastEnd = startAt;
  QList<std::pair<QUrl, Span>> used;
  QJsonArray placed;
  QJsonArray missed;
  const QString closed = QStringLiteral("The project was closed during the paper edit");

  for (int i = 0; i < beats.size(); ++i) {
    const std::optional<Beat> beat = readBeat(i, beats[i].toObject());
    if (!beat) continue;
    if (edit.cancelled()) co_return json(stopped(placed, missed));
    auto searching = with.paperEdit.search(with.momentSearch, store, beat->intent, beat->said,
                                           kCandidates, transcribe, beat->source, cancel);
    const MomentSearch::Found search = co_await std::move(searching);
    if (!store) co_return json(ToolOutput::error(closed));
    if (search.stopped || edit.cancelled()) co_return json(stopped(placed, missed));
    const QList<MomentSearch::Moment>& found = search.moments;

    std::optional<std::pair<MomentSearch::Moment, Span>> chosen;
    QJsonArray alternates;
    for (const MomentSearch::Moment& m : found) {
      auto reading = duration(with.paperEdit, m.url);
      const double length = co_await std::move(reading);
      if (length <= kShortestFile) continue;
      const std::optional<Span> span = fit(m, beat->seconds, length);
      if (!span) continue;
      const bool taken = std::any_of(used.begin(), used.end(), [&](const auto& u) {
        return u.first == m.url && overlaps(u.second, *span);
      });
      if (taken) continue;
      if (!chosen)
        chosen.emplace(m, *span);
      else
        alternates.append(alternateRecord(m));
      if (alternates.size() >= kAlternates) break;
    }
    if (!store) co_return json(ToolOutput::error(closed));
    if (edit.cancelled()) co_return json(stopped(placed, missed));
    if (!chosen) {
      missed.append(missedRecord(*beat, found.isEmpty()
                                            ? QStringLiteral("nothing matched")
                                            : QStringLiteral("every match was already used")));
      continue;
    }
    const MomentSearch::Moment& moment = chosen->first;
    const Span span = chosen->second;
    used.append({moment.url, span});

    if (!assetAt(store->state(), moment.url)) {
      const QList<QUrl> files{moment.url};
      auto importing = MediaImport::importFiles(files, *store, MediaImport::Placement::libraryOnly,
                                                LibraryImport::stoppable(edit));
      const MediaScan::Report report = co_await std::move(importing);
      if (!store) co_return json(ToolOutput::error(closed));
      if (report.stopped || edit.cancelled()) co_return json(stopped(placed, missed));
    }
    const MediaAsset* inLibrary = assetAt(store->state(), moment.url);
    if (!inLibrary) {
      missed.append(
          missedRecord(*beat, QStringLiteral("could not import ") + moment.url.fileName()));
      continue;
    }
    const MediaAsset asset = *inLibrary;

    const bool broll = beat->track == 1;
    const QJsonObject placement{{"mediaId", uuidText(asset.id)},
                                {"atSeconds", broll ? lastStart : lastEnd},
                                {"track", beat->track},
                                {"sourceStartSec", span.start},
                                {"sourceDurationSec", span.length()}};
    ToolResult answer;
    {
      // A crash during the placement names it as the tool in flight.
      const CrashSentry::ToolInFlight inFlight(kPlacement, placement);
      QCoro::Task<ToolResult> placing = [&] {
        // The placement starts inside this call's cancellation.
        const ToolCallCancel::Scope scope(cancel);
        return ToolDispatch::run(context, kPlacement, placement);
      }();
      answer = co_await std::move(placing);
    }
    if (!store) co_return json(ToolOutput::error(closed));

    QJsonObject record{{"beat", beat->index},
                       {"intent", beat->intent},
                       {"mediaId", uuidText(asset.id)},
                       {"name", asset.name},
                       {"source", moment.source},
                       {"sourceStartSec", r2(span.start)},
                       {"sourceDurationSec", r2(span.length())},
                       {"why", QJsonArray::fromStringList(moment.why)},
                       {"alternates", alternates}};
    if (moment.said) record.insert("said", *moment.said);
    const QJsonObject result = answer.json.toObject();
    const QJsonValue landedStart = result.value("timelineStart");
    const QJsonValue landedEnd = result.value("timelineEnd");
    if (landedStart.isDouble() && landedEnd.isDouble()) {
      record.insert("timelineStart", landedStart);
      record.insert("timelineEnd", landedEnd);
      if (!broll) {
        lastStart = landedStart.toDouble();
        lastEnd = landedEnd.toDouble();
      }
    } else if (result.contains("error")) {
      record.insert("error", result.value("error"));
    }
    placed.append(record);
  }
  co_return json(outcome(placed, missed));
}

}  // namespace PaperEdit
