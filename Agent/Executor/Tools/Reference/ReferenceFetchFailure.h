#pragma once
// What a reference tool does when the link it was given does not download
// (ReferenceResolution::answerFetchFailure hands every failed fetch here):
//
// 1. Sign-in. A fetch the site refused to a signed-out viewer, on a platform
//    with in-app sign-in that holds no session yet, shows that platform's
//    sign-in card (PlatformSignIn, 240 s). Signed in: the link is fetched
//    once more, same length and section; its file goes on to be measured,
//    and a second failure answers the refused-after-sign-in error
//    ("reference_fetch_failed", not retryable, whatever the second failure
//    was). Declined, closed or timed out: on to 2.
// 2. Remote watch. A YouTube link is watched by the hosted understanding
//    service when it is available (`remoteReference`): estimated shot times
//    instead of measurements, "measuredLocally" false.
// 3. Otherwise the error answer: "login_required" (retryable, with the
//    sign-in note) for a site that wants a signed-in viewer, else
//    "reference_fetch_failed" (not retryable).
//
// The platform the texts name is the one the host table recognises, else
// the link's host, else "that site". Every path ends in an answer or a
// fetched file; nothing is thrown.
//
// Thread contract: main thread; the card, the fetch and the watch resume
// on it.

#include "Agent/Executor/ToolResult.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Engine/Links/LinkFetch.h"
#include "Engine/MeasureRecords/ShotMap.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ReferenceSession;

namespace ReferenceFetchFailure {

inline constexpr std::chrono::seconds kSignInWait{240};
inline const QString kRemoteStage =
    QStringLiteral("Couldn't download it — watching it remotely instead");
inline const QString kTellTheUser = QStringLiteral(
    "Tell the user exactly this. If they can download the video themselves, a file path works.");

// Fetches the link again (same length limit, section and cancel).
using Refetch = std::function<QCoro::Task<LinkFetch::Fetch>()>;

QCoro::Task<ReferenceResolution::FetchRecovery> recover(
    LinkFetch::FetchError error, QUrl link, Refetch refetch,
    ReferenceUnderstanding::Services understanding, std::shared_ptr<ReferenceSession> session);

// The estimated answer of a YouTube link watched remotely, or the failure
// carrying both errors; a success becomes the session's lastRemoteShotMap
// (when there is a session). `understanding` watches it.
QCoro::Task<ToolResult> remoteReference(QUrl link, LinkFetch::FetchError error,
                                        ReferenceUnderstanding::Services understanding,
                                        std::shared_ptr<ReferenceSession> session);

// The platform's display name, the link's host, or "that site".
QString platformName(const QUrl& link);
// "shotCount", and with two starts and a positive largest end
// "durationSeconds", "cutsPerMinute" (1 dp) and "medianShotSeconds" (2 dp).
QJsonObject estimates(const StyleReference::ShotMap& map);
// The answer for a failed fetch when nothing else is tried.
QJsonObject errorAnswer(const LinkFetch::FetchError& error, const QUrl& link);

}  // namespace ReferenceFetchFailure
