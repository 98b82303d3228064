#include "Agent/Executor/Tools/Reference/ReferenceFetchFailure.h"

#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Links/VideoPlatform.h"
#include "Engine/MeasureRecords/RecordJson.h"
#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"

#include <QJsonDocument>

#include <algorithm>

namespace ReferenceFetchFailure {
namespace {

using ToolOutput::json;

QString signInNote(const QString& name) {
  return name +
         QStringLiteral(
             " only serves this video to a signed-in account. qor offered a sign-in card "
             "in the chat; if the user declined or is driving from another agent, tell "
             "them: paste the link again in qor and press 'Sign in to ") +
         name + QStringLiteral("' on the card — once, then every ") + name +
         QStringLiteral(" link works. Or a downloaded file path works now.");
}

QJsonObject refusedAfterSignIn(const QString& message, const VideoPlatform& platform) {
  return {{"error", message},
          {"cause", "reference_fetch_failed"},
          {"platform", platform.displayName},
          {"retryable", false},
          {"note", QStringLiteral("The user signed in but ") + platform.displayName +
                       QStringLiteral(" still refused this post. Tell them exactly this; the file "
                                      "itself always works.")}};
}

const QString kRemoteNote = QStringLiteral(
    "Couldn't download this one, so qor watched it remotely. Shot times, pacing and everything "
    "else are the model's estimates, not measurements: say so to the user. There is no grade, "
    "type look or bpm measurement and no contact sheet, and save_style_profile / match_grade / "
    "compare_to_reference / score_fidelity need a local copy (a file path works if the user can "
    "download it).");

}  // namespace

QString platformName(const QUrl& link) {
  if (const std::optional<VideoPlatform> p = VideoPlatform::detect(link)) return p->displayName;
  if (!link.host().isEmpty()) return link.host();
  return QStringLiteral("that site");
}

QJsonObject errorAnswer(const LinkFetch::FetchError& error, const QUrl& link) {
  const QString name = platformName(link);
  const bool signIn = error.needsSignIn;
  return {{"error", error.message},
          {"cause", signIn ? "login_required" : "reference_fetch_failed"},
          {"platform", name},
          {"retryable", signIn},
          {"note", signIn ? signInNote(name) : kTellTheUser}};
}

QJsonObject estimates(const StyleReference::ShotMap& map) {
  QJsonObject out{{"shotCount", qint64(map.shots.size())}};
  qsizetype starts = 0;
  std::optional<double> largestEnd;
  QList<double> lengths;
  for (const StyleReference::ShotMap::Shot& s : map.shots) {
    if (s.start) ++starts;
    if (s.end) largestEnd = std::max(largestEnd.value_or(*s.end), *s.end);
    if (s.start && s.end && *s.end > *s.start) lengths.append(*s.end - *s.start);
  }
  if (!largestEnd || !(*largestEnd > 0) || starts < 2) return out;
  out.insert("durationSeconds", *largestEnd);
  out.insert("cutsPerMinute", Decimals::round(double(starts - 1) / (*largestEnd / 60), 1));
  if (!lengths.isEmpty()) {
    std::sort(lengths.begin(), lengths.end());
    out.insert("medianShotSeconds", Decimals::round(lengths.at(lengths.size() / 2), 2));
  }
  return out;
}

QCoro::Task<ToolResult> remoteReference(QUrl link, LinkFetch::FetchError error,
                                        ReferenceUnderstanding::Services understanding,
                                        std::shared_ptr<ReferenceSession> session) {
  StyleReference::stage(kRemoteStage);
  QCoro::Task<ReferenceUnderstanding::Outcome<ReferenceUnderstanding::Understood>> watching =
      understanding.understand(ReferenceUnderstanding::Source::youtube(link), {}, std::nullopt);
  const ReferenceUnderstanding::Outcome<ReferenceUnderstanding::Understood> watched =
      co_await std::move(watching);
  if (!watched)
    co_return json({{"error", error.message},
                    {"cause", "reference_fetch_failed"},
                    {"retryable", false},
                    {"remoteError", watched.error().message},
                    {"note", kTellTheUser}});
  const ReferenceUnderstanding::Understood& understood = *watched;
  if (session) session->lastRemoteShotMap = understood.map;
  // A map the JSON text cannot carry (a number that is not finite) is
  // handed over empty.
  const QJsonObject shotMap =
      StyleReference::writeJson(understood.map) ? understood.map.toJson() : QJsonObject{};
  co_return json({{"ok", true},
                  {"measuredLocally", false},
                  {"understood", QJsonObject{{"shotMap", shotMap}, {"cached", understood.cached}}},
                  {"estimates", estimates(understood.map)},
                  {"fetchError", error.message},
                  {"note", kRemoteNote}});
}

QCoro::Task<ReferenceResolution::FetchRecovery> recover(
    LinkFetch::FetchError error, QUrl link, Refetch refetch,
    ReferenceUnderstanding::Services understanding, std::shared_ptr<ReferenceSession> session) {
  const std::optional<VideoPlatform> platform = VideoPlatform::detect(link);
  if (error.needsSignIn && platform && platform->signIn &&
      !PlatformSignIn::shared().signedIn().contains(platform->id)) {
    QCoro::Task<bool> asking = PlatformSignIn::shared().request(*platform, link, kSignInWait);
    if (co_await std::move(asking)) {
      QCoro::Task<LinkFetch::Fetch> fetching = refetch();
      LinkFetch::Fetch second = co_await std::move(fetching);
      if (second) co_return ReferenceResolution::FetchRecovery{second.take(), {}};
      co_return ReferenceResolution::FetchRecovery{
          std::nullopt, json(refusedAfterSignIn(second.error().message, *platform))};
    }
  }
  if (LinkFetch::youTubeID(link) && co_await ReferenceUnderstanding::isAvailable()) {
    QCoro::Task<ToolResult> watching =
        remoteReference(link, error, std::move(understanding), std::move(session));
    co_return ReferenceResolution::FetchRecovery{std::nullopt, co_await std::move(watching)};
  }
  co_return ReferenceResolution::FetchRecovery{std::nullopt, json(errorAnswer(error, link))};
}

}  // namespace ReferenceFetchFailure
