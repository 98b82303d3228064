#pragma once
// How a tool input that names a reference becomes one local media file, for
// the reference tools ("analyze_reference" and the shot-study tools). The
// keys are tried in this order; the first that applies decides:
//
//   "url"      text that, trimmed, parses as an http or https URL with a
//              host: the link is fetched into the references folder
//              (LinkFetch::fetchReference, at most maxSeconds or the
//              section). Other text that is not blank (a file URL, a path,
//              another scheme) is refused with kNotALink, the sentence
//              import_from_url gives: it never quietly becomes another
//              reference. A blank "url" is ignored and the next key tried.
//   "path"     non-empty text, a leading "~" expanded: judged by the tools'
//              read rule (FileTools::refusal) before anything is looked at
//              there, with the references folder of the data folder
//              admitted as well (where fetched references are kept); then
//              it must exist ("Capture failed: No file at <path as given>")
//              and be a regular file with a media extension
//              (MediaScan::mediaExtensions), both where its links lead; the
//              resolved path is the one handed on, so the file read is the
//              file judged. A present path always decides: a missing file
//              never falls through to another key.
//   "mediaId"  text: the library asset whose canonical upper-case id it is,
//              exactly. An id that matches no asset (a lower-case one
//              included) is an error, never a fallback to another
//              reference. Whether the asset's file still exists is the
//              caller's to check.
//
// With none of them, and `fallBack`: the project's active look's reference
// file, else the last analysis' file (each decides: a file that is gone is
// the "No reference to study" error), else that error. Without `fallBack`
// nothing is resolved and nothing is said: the caller names what it needs.
//
// Thread contract: main thread; resolve() resumes on it after the fetch and
// after the path's judgement, which runs on the thread pool.

#include "Agent/Executor/ToolResult.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Links/LinkFetch.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Model/ProjectState.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class StyleProfileStore;
struct ReferenceSession;

namespace ReferenceResolution {

inline const QString kNotALink =
    QStringLiteral("That isn't a URL I can fetch — it needs to start with http:// or https://.");
inline const QString kNothingToStudy =
    QStringLiteral("No reference to study: pass url/path/mediaId, or run analyze_reference first");

struct Options {
  QString tool;             // the asking tool's name, for its failure answers
  bool fallBack = true;     // the active look's and the last analysis' file
  double maxSeconds = 180;  // of a fetched link
  std::optional<LinkFetch::Section> section;
  CancelFlag cancel;  // stops a fetch under way
  // What watches a link that cannot be fetched (the call's
  // ToolServices::reference).
  ReferenceUnderstanding::Services understanding = ReferenceUnderstanding::hostedServices();
  // The call's session (ReferenceSession::of): its last analysis is the
  // last fallback, and a remote watch leaves its shot map there. None: no
  // last analysis, and the map is not kept.
  std::shared_ptr<ReferenceSession> session;
  // The fetch (the call's ReferenceSeams::fetcher); empty:
  // LinkFetch::fetchReference.
  std::function<QCoro::Task<LinkFetch::Fetch>(
      QUrl url, double maxSeconds, std::optional<LinkFetch::Section> section, CancelFlag cancel)>
      fetcher;
  // The saved looks the active look's file is found in (the call's
  // ReferenceTools::store); none: StyleProfileStore::shared().
  const StyleProfileStore* looks = nullptr;
};

// The local file a reference resolved to.
struct Resolved {
  QString path;
  // The files the tool may open of it (a contact sheet): the read rule and
  // the references folder; a library asset's by the project's own rule.
  FrameCapture::Allowance allowed;
  std::optional<QUrl> link;                   // the link it was fetched from
  std::optional<LinkFetch::Fetched> fetched;  // that fetch's record
};

// Exactly one of `file` and `answer` is set, or neither (no key named a
// reference and no fallback was asked for).
struct Resolution {
  std::optional<Resolved> file;
  std::optional<ToolResult> answer;  // why the named reference can't be used
};

QCoro::Task<Resolution> resolve(ProjectState project, QJsonObject input, Options options);

// The link "url" names, when it qualifies (see above).
std::optional<QUrl> linkOf(const QJsonObject& input);
// Whether "url" holds text that is not blank and does not qualify.
bool namesNoLink(const QJsonObject& input);

// The section "fromSeconds"/"toSeconds" ask for: both numbers with to above
// from, from raised to 0; nothing otherwise, and nothing when the whole
// range lies before 0.
std::optional<LinkFetch::Section> sectionOf(const QJsonObject& input);

// What became of one failed fetch: `fetched` set, resolution goes on with
// that file (a retry that succeeded); otherwise `answer` is the tool's
// answer.
struct FetchRecovery {
  std::optional<LinkFetch::Fetched> fetched;
  ToolResult answer;
};

// Every failed link fetch of every reference tool ends here, and only here:
// the one place that decides what the model is told of it (and, where the
// site asks for a signed-in viewer or the video can still be watched
// elsewhere, what else is tried first). `options` is the fetch that was
// asked for. The sign-in card, the second fetch, the remote watch and the
// error answers are ReferenceFetchFailure's.
QCoro::Task<FetchRecovery> answerFetchFailure(LinkFetch::FetchError error, QUrl link,
                                              Options options);

// A fetch resolution may use in place of LinkFetch::fetchReference.
using Fetcher = decltype(Options::fetcher);

}  // namespace ReferenceResolution
