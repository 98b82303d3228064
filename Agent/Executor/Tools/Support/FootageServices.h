#pragma once
// The records of the neighbours the footage family calls, as a call's
// ToolServices carries them (findShots, momentSearch, paperEdit, sources),
// with the moment search's answer that the paper edit's search returns. The
// tools' own headers (FindShotsTool.h, MomentSearch.h, PaperEdit.h,
// SourceTools.h) say what each body does with them; a test replaces single
// members of its own.

#include "Engine/Footage/VisualSearch.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Sources/MediaSources.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CancelSignal;
class ProjectStore;
class Vavoz;

namespace FindShotsTool {

// The neighbours the body calls (ToolServices::findShots).
struct Services {
  std::function<bool()> modelsInstalled;
  // A host for the models is set ("qor.visualModels.url").
  std::function<bool()> modelsConfigured;
  // The models' one-time download in bytes; none when not known.
  std::function<std::optional<qint64>()> downloadBytes;
  std::function<bool(const QUrl&)> indexed;  // the file's sidecar exists
  std::function<void(const QList<QUrl>&)> enqueue;
  // Runs off the main thread; throws VisualSearchError.
  std::function<Result<QList<VisualSearch::Hit>>(QString, QList<QUrl>, int, int)> search;
};
// The shared visual index, VisualModels and VisualSearch::search.
Services defaultServices();

}  // namespace FindShotsTool

namespace MomentSearch {

// One candidate span of one file.
struct Moment {
  QUrl url;        // a library file, a file on a source, or a Vavoz asset's local file
  QString source;  // the holding source's name, "library", or "source"
  double start = 0;
  double end = 0;
  double score = 0;
  double peak = 0;              // the single best time
  QStringList why;              // "named: …", "looks like: …", "says: …", "Vavoz: …"
  std::optional<QString> said;  // the matched spoken window's text
  bool operator==(const Moment&) const = default;
};

struct Found {
  QList<Moment> moments;  // best first, at most the limit
  QStringList notes;      // lines for the model, in their fixed order
  bool stopped = false;   // the call's cancel ended the transcriptions
};

// The neighbours the search calls (ToolServices::momentSearch).
struct Services {
  // The indexer's latest scan of a source (scanned when there is none); run
  // on Qt's pool.
  std::function<QList<MediaSources::File>(const MediaSource&)> files;
  std::function<SourceIndexer::Coverage(const QList<MediaSource>&)> coverage;
  std::function<void(double)> hurry;
  std::function<bool()> modelsInstalled;
  // An install of the models runs now; the last install's error (none
  // once one succeeds).
  std::function<bool()> modelsInstalling;
  std::function<std::optional<QString>()> modelsFailure;
  // Both run on Qt's pool and may throw.
  std::function<Result<QList<VisualSearch::Hit>>(QString, QList<MediaSource>, int, int)>
      sourceSearch;
  std::function<Result<QList<VisualSearch::Hit>>(QString, QList<QUrl>, int, int)> librarySearch;
  std::function<bool(const QUrl&)> indexed;  // the file's picture index exists
  std::function<std::optional<Transcript>(const QUrl&)> cachedTranscript;
  std::function<QCoro::Task<Result<Transcript>>(QUrl)> transcribe;
  // The Vavoz client; none: Vavoz::shared().
  Vavoz* vavoz = nullptr;
};
// SourceIndexer::shared(), VisualModels, VisualSearch, the visual index's
// sidecars, Transcription and Vavoz::shared().
Services defaultServices();

}  // namespace MomentSearch

namespace PaperEdit {

// How long one duration probe is awaited.
inline constexpr std::chrono::milliseconds kProbeDeadline{10000};

// The neighbours the body calls (ToolServices::paperEdit).
struct Services {
  // The moment search of one beat (MomentSearch::moments): the call's
  // moment search neighbours, the executor's store, the intent, the beat's words, the limit,
  // "transcribe", the beat's source name and the call's cancellation.
  std::function<QCoro::Task<MomentSearch::Found>(
      MomentSearch::Services neighbours, ProjectStore* store, QString intent,
      std::optional<QString> said, int limit, bool transcribe, std::optional<QString> source,
      std::shared_ptr<CancelSignal> cancel)>
      search;
  // A file's length in seconds (0 when unknown). Blocking: it runs on a
  // worker of Qt's pool.
  std::function<double(const QUrl& file)> probe;
  // How long one probe is awaited.
  std::chrono::milliseconds probeDeadline = kProbeDeadline;
};
// The moment search and MediaProbe.
Services defaultServices();

}  // namespace PaperEdit

namespace SourceTools {

// The neighbours the source tools call (ToolServices::sources).
struct Services {
  std::function<QList<MediaSource>()> available;
  std::function<void(const QList<MediaSource>&)> ensure;  // the indexer of attached sources
  std::function<QList<MediaSources::File>(const MediaSource&)> scan;  // runs on Qt's pool
  std::function<void(QString, QVariantMap)> capture;                  // analytics
};
// MediaSources, SourceIndexer::shared() and QorAnalytics.
Services defaultServices();

}  // namespace SourceTools
