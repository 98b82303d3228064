#include "Agent/Executor/Tools/Footage/FindShotsTool.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace FindShotsTool {

namespace {

using ToolOutput::json;

const QString kTimeBasis = QStringLiteral(
    "source seconds — feed straight into assemble_cut spans or "
    "add_media_to_timeline {mediaId, sourceStartSec, sourceDurationSec}");

QJsonArray firstNames(const QList<MediaAsset>& assets) {
  QJsonArray names;
  for (const MediaAsset& a : assets.mid(0, kPendingListed)) names.append(a.name);
  return names;
}

QList<QUrl> urlsOf(const QList<MediaAsset>& assets) {
  QList<QUrl> urls;
  for (const MediaAsset& a : assets) urls.append(a.url);
  return urls;
}

// The models are missing: what the agent is told meanwhile.
QString settingUpNote(const Services& s) {
  if (!s.modelsConfigured || !s.modelsConfigured())
    return QStringLiteral(
        "Visual search models are not installed on this computer (docs/visual-search.md). Use "
        "search_footage meanwhile, or try again shortly.");
  const std::optional<qint64> bytes = s.downloadBytes ? s.downloadBytes() : std::nullopt;
  const QString size =
      bytes ? QStringLiteral(", %1 MB").arg(std::llround(double(*bytes) / 1e6)) : QString();
  return QStringLiteral("Visual search is being set up on this computer (one-time model download") +
         size + QStringLiteral("). Use search_footage meanwhile, or try again shortly.");
}

struct Searched {
  QList<VisualSearch::Hit> hits;
  std::optional<QString> error;
};

QCoro::Task<ToolResult> findShots(ToolContext context, QJsonObject input) {
  const QString query =
      ToolInput::text(input, QStringLiteral("query")).value_or(QString()).trimmed();
  if (query.isEmpty()) co_return json(ToolOutput::error(QStringLiteral("query required")));
  const int limit =
      int(ToolInput::clampedInteger(input, QStringLiteral("limit"), kDefaultLimit, 1, kMostShots));
  const QStringList ids =
      ToolInput::textList(input, QStringLiteral("mediaIds")).value_or(QStringList());

  const Services& s = ToolServices::of(context).findShots;
  QList<MediaAsset> candidates, indexed, pending;
  for (const MediaAsset& a : context.store->state().library) {
    if (!a.hasVideo || a.isImage) continue;
    if (!ids.isEmpty() && !ids.contains(uuidText(a.id))) continue;
    candidates.append(a);
    (s.indexed(a.url) ? indexed : pending).append(a);
  }
  if (!pending.isEmpty()) s.enqueue(urlsOf(pending));
  if (!s.modelsInstalled()) {
    s.enqueue(urlsOf(candidates));
    co_return json({{"query", query},
                    {"shots", QJsonArray{}},
                    {"pending", firstNames(candidates)},
                    {"note", settingUpNote(s)}});
  }
  if (indexed.isEmpty())
    co_return json({{"query", query},
                    {"shots", QJsonArray{}},
                    {"pending", firstNames(pending)},
                    {"note", QStringLiteral("No file is indexed yet; %1 queued. Try again in a "
                                            "moment.")
                                 .arg(pending.size())}});

  QFuture<Searched> searching =
      Workers::momentSearch().run([search = s.search, query, urls = urlsOf(indexed), limit] {
        Searched out;
        Result<QList<VisualSearch::Hit>> found = search(query, urls, limit, kPerFile);
        if (found)
          out.hits = found.take();
        else
          out.error = found.error().errorDescription();
        return out;
      });
  const Searched searched = co_await searching;
  if (searched.error)
    co_return json({{"error", *searched.error}, {"cause", "visual_search"}, {"retryable", true}});

  QJsonArray shots;
  for (const VisualSearch::Hit& hit : searched.hits) {
    if (shots.size() >= limit) break;
    const auto asset = std::find_if(indexed.cbegin(), indexed.cend(),
                                    [&](const MediaAsset& a) { return a.url == hit.url; });
    if (asset == indexed.cend()) continue;
    shots.append(QJsonObject{{"mediaId", uuidText(asset->id)},
                             {"name", asset->name},
                             {"start", Decimals::round(hit.start, 3)},
                             {"end", Decimals::round(hit.end, 3)},
                             {"peak", Decimals::round(hit.peakTime, 3)},
                             {"score", double(hit.score)}});
  }
  QJsonObject out{{"query", query}, {"timeBasis", kTimeBasis}, {"shots", shots}};
  if (!pending.isEmpty()) {
    out.insert(QStringLiteral("pending"), firstNames(pending));
    out.insert(QStringLiteral("pendingNote"),
               QString::number(pending.size()) +
                   QStringLiteral(" file(s) still indexing in the background; results may widen."));
  }
  if (searched.hits.isEmpty())
    out.insert(QStringLiteral("note"),
               QStringLiteral("Nothing scored. Try a plainer description of what is visible."));
  else if (searched.hits.first().score < kWeakBelow)
    out.insert(QStringLiteral("note"),
               QStringLiteral("Weak matches (best score %1). Look with capture_frame at `peak` "
                              "before cutting.")
                   .arg(double(searched.hits.first().score), 0, 'f', 2));
  co_return json(std::move(out));
}

}  // namespace

Services defaultServices() {
  Services s;
  s.modelsInstalled = &VisualModels::isInstalled;
  s.modelsConfigured = &VisualModels::isConfigured;
  s.downloadBytes = [] { return std::optional<qint64>(VisualModels::downloadBytes()); };
  s.indexed = [](const QUrl& url) {
    return QFile::exists(VisualIndex::sidecarURL(url).toLocalFile());
  };
  s.enqueue = [](const QList<QUrl>& urls) { VisualIndex::shared().enqueue(urls); };
  s.search = [](QString query, QList<QUrl> urls, int limit, int perFile) {
    return VisualSearch::answered(
        [&] { return VisualSearch::search(query, urls, limit, perFile); });
  };
  return s;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "find_shots",
          R"(Finds shots by what is IN THE FRAME, across every video in the library, with an on-device vision model (SigLIP 2; nothing leaves the computer). Describe the picture, not the words spoken (search_footage does words); short noun phrases with one or two visual qualifiers work best. Returns [{mediaId, name, start, end, peak, score}] in source seconds, ready for assemble_cut or add_media_to_timeline {mediaId, sourceStartSec, sourceDurationSec}; peak is the single best frame. Files not yet indexed are listed under pending and are indexed in the background: search again a moment later. This is the b-roll tool: when a talking head names an object, find the object and cut it over the line. limit 1-20, default 8.)",
          {string(
               "query",
               R"(The picture you want, in plain words. Short noun phrases with one or two visual qualifiers work best.)"),
           number("limit", R"(Max shots, 1-20 (default 8))"),
           array("mediaIds", nullptr, R"(Optional: restrict to these library assets)")},
          {"query"}),
      {.body = findShots, .readOnly = true, .parallelSafe = true, .chipLabel = lookingFor()});
}

}  // namespace FindShotsTool
