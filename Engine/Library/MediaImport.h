#pragma once
// Bringing media files into the open project: expansion of the given files
// and folders, probing (at most 8 files at once, two a core, off the main
// thread), one library item per readable file, and for small batches clips
// at the end of the timeline with their sound on a linked audio clip. Also
// the background work that follows an import or a project load (log
// detection, transcript warming, footage indexing).
//
// Thread contract: importFiles and everything that touches the store run on
// the main thread; prepare() blocks and runs on a worker. The neighbours this
// calls in the background (camera-log detection, transcription, footage
// indexing) are reached through `Services`: the default services carry what
// the application installed at start-up (installNeighbours), and nothing for
// a neighbour it did not install.

#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Sources/MediaScan.h"
#include "Platform/Media/MediaResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class ProjectStore;

namespace MediaImport {

// Where imported media land besides the library. Absent: the timeline when
// the expansion yields at most 10 files, else the library only. On the
// timeline a still image lasts kDefaultStillSeconds.
enum class Placement { libraryOnly, timelineEnd };

// At most this many files are probed at once (and no more than two for each
// core the process may run on).
inline constexpr int kMaxProbes = 8;
// Batches larger than this go to the library only when no placement is given.
inline constexpr int kTimelineBatch = 10;

// A movie whose first picture that decodes is shown this many seconds or
// more after its start is imported with a note in the report.
inline constexpr double kDamagedOpening = 0.5;

// The sample rates of sound an import takes, per second: what recorders
// make (telephone sound to the fastest studio converters).
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 768000;

// How long a still image lasts when an import lays it on the timeline,
// seconds (the agent's placing tool uses the same default).
inline constexpr double kDefaultStillSeconds = 4.0;

// One readable file of a batch: its position in the expansion, its item and,
// for a movie whose opening does not decode, the report's clause about it
// ("the first 8 s of clip.mp4 don't decode").
struct Prepared {
  int index = 0;
  MediaAsset media;
  std::optional<QString> damage;
  bool hdr = false;     // HDR pictures, shown and exported tone mapped into SDR
  int soundTracks = 0;  // the file's sound tracks; only the first is used
  bool operator==(const Prepared&) const = default;
};

// The 8 lower-case extensions read as still images ("tif" is not one).
const QSet<QString>& imageExtensions();

// Probes one file into a new library item. Refused, with a message that
// names the file and says why: an image that does not load; time-based
// media with a picture none of whose pictures in its first
// MediaProbe::kFirstPictureWindow seconds decodes, without a picture whose
// first sound does not decode, whose duration is not above 0, that has
// neither picture nor sound, or whose sound claims a sample rate outside
// kLowestSampleRate…kHighestSampleRate. A movie whose first picture that decodes comes
// kDamagedOpening or more into it is taken with `damage` set. Blocking; call
// it on a worker. Never throws.
MediaResult<Prepared> prepare(int index, const QUrl& url);

// The neighbours an import calls; tests replace any of them.
struct Services {
  // Runs on the probe pool's workers.
  std::function<MediaResult<Prepared>(int index, QUrl url)> prepare = MediaImport::prepare;
  // The analytics event (name, properties).
  std::function<void(QString, QVariantMap)> capture;
  // Camera-log detection of a file (the camera detector); nothing when it is
  // not log footage. Called on a worker, one file at a time.
  std::function<std::optional<CameraLog>(QUrl)> detectLog;
  // One transcript fetch (the transcription service); its result is cached
  // there and not used here. Main thread.
  std::function<QCoro::Task<void>(QUrl)> fetchTranscript;
  // Footage indexing of a large library-only import.
  std::function<void(QList<MediaAsset>)> autoIndex;
  // Asked once the probes are done, before anything is written: true drops
  // the import (the document is left as it was and the report says stopped).
  std::function<bool()> stopped;
};

// The background neighbours of the running application, installed once at
// start-up (App wires camera detection and transcription). An empty member
// leaves that work undone.
struct Neighbours {
  std::function<std::optional<CameraLog>(QUrl)> detectLog;
  std::function<QCoro::Task<void>(QUrl)> fetchTranscript;
  std::function<void(QList<MediaAsset>)> autoIndex;
};
// Main thread, before the first import or project load; replaces what an
// earlier call installed.
void installNeighbours(Neighbours neighbours);

// The services of the running app: real probing and analytics, and the
// installed neighbours.
Services defaultServices();

// Imports `urls` (files or folders, in the caller's order) into the store's
// library and, per `placement`, onto the timeline. Main thread; problems are
// reported in the result, never thrown. The document is changed only after
// the last probe: a ratio change (an undo step of its own, made first) when
// the timeline held no picture, then one step with the items and clips.
QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& store,
                                           std::optional<Placement> placement);
QCoro::Task<MediaScan::Report> importFiles(QList<QUrl> urls, ProjectStore& store,
                                           std::optional<Placement> placement, Services services);

// Sets the detected log curve as the grade input of the document's clips of
// those files (clips whose grade names an input keep it), as one later undo
// step. Detection runs on a worker; returns at once.
void convertLogFootage(QList<QUrl> sources, ProjectStore& store, const Services& services);

// Fetches the transcripts of `urls` in the background, at most 3 at once;
// results and errors are discarded. Returns at once. Main thread.
void warmTranscripts(QList<QUrl> urls, const Services& services);

// The two repairs a project load runs (MediaImportRepairs.cpp), each
// silent, each at most one mutate and none when there is nothing to do.
//
// Gives the first audio clip carrying a video clip's link the video clip's
// source window when they have drifted kHealTolerance or more apart: only
// for pairs of one file, at speed 1, whose timeline starts lie less than
// kHealTolerance apart. Synchronous, main thread.
inline constexpr double kHealTolerance = 0.05;
void healLinkedPairs(ProjectStore& store);

// Gives every unlinked, unmuted video clip at speed 1 whose file has an
// audio track a linked audio clip of its own (same name, file, source
// window and timeline start; the clip's volume, fades, gain and gain
// envelope, so the document sounds as before) on the first free unlocked
// audio track, and mutes the clip. The files are opened one after the other
// off the main thread; clips changed or gone meanwhile are left alone. Main
// thread; callers start it and do not await it.
QCoro::Task<void> separateCombinedClips(ProjectStore& store);

// Warms the transcripts of up to `limit` files of the timeline's video clips,
// by timeline position, each file once, passing over library items without
// sound; returns at once. Main thread.
void warmTranscripts(ProjectStore& store, int limit);
void warmTranscripts(ProjectStore& store, int limit, const Services& services);

}  // namespace MediaImport
