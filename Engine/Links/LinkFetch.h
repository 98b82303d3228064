#pragma once
// Fetching a reference video from a web link into the references folder
// (<data>/references), and the table of video-platform hosts that the chat
// and the fetcher share.
//
// Video-platform posts (the host table below) are fetched with the
// system's packaged yt-dlp program, run as a child process with an argument
// list (never a shell line), a time limit and a cancel; every other link is
// a direct media link and goes to RemoteMedia::download. A long video is
// fetched only in part: the caller's section, else its opening maxSeconds.
//
// Danger: a link is outside input. Before yt-dlp starts, the link's host is
// resolved and refused when any address is on this computer, link-local or
// private (RemoteMedia::checkHost, the check of the plain download). The URL
// is passed after "--", so no link reads as an option, and the user's
// yt-dlp configuration files are ignored. When the user signed in to the
// link's platform in the app (PlatformSignIn), a private copy of its cookie
// file goes to yt-dlp with --cookies (yt-dlp rewrites the file it is given)
// and is removed when the fetch ends. yt-dlp then follows its own
// redirects, which this check does not see (docs/LINKS.md).
//
// The program is the system's packaged one (/usr/bin/yt-dlp), never one that
// is downloaded. The setting "qor.links.ytDlpProgram", else the environment
// variable QOR_YTDLP, names another program (tests use a fake script).
//
// Thread contract: fetchReference is called and resumes on the main thread;
// the child process runs on a "qor.linkFetch" thread of its own, never the
// global pool (teardown cancels it). The pure functions are for any thread.

#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace LinkFetch {

// A closed range of seconds of a video.
struct Section {
  double from = 0;
  double to = 0;
  bool operator==(const Section&) const = default;
};

struct Fetched {
  QUrl url;                            // the local file
  std::optional<double> fullDuration;  // seconds of the whole video, when known
  bool sectioned = false;              // only a part was fetched
  std::optional<Section> section;      // the part that was fetched
  bool operator==(const Fetched&) const = default;
};

// A fetch that failed: `message` is one sentence for the user and the
// agent; `needsSignIn` is set when the site asked for a signed-in viewer.
struct FetchError {
  FetchError(QString message, bool needsSignIn = false)
      : message(std::move(message)), needsSignIn(needsSignIn) {}
  static FetchError noResult() { return FetchError(QStringLiteral("The download did not end.")); }
  QString message;
  bool needsSignIn = false;
  bool operator==(const FetchError&) const = default;
};

// A fetch's outcome: the file, or why there is none. Failures are results,
// never exceptions.
using Fetch = Result<Fetched, FetchError>;

inline const QString kProgramSetting = QStringLiteral("qor.links.ytDlpProgram");
inline const QString kProgramVariable = QStringLiteral("QOR_YTDLP");
inline const QString kPackagedProgram = QStringLiteral("/usr/bin/yt-dlp");
inline constexpr std::chrono::milliseconds kTimeLimit{300'000};

struct Options {
  QString folder;   // empty: <data>/references
  QString program;  // empty: the setting, the variable, else kPackagedProgram
  std::chrono::milliseconds timeLimit = kTimeLimit;
  // Raised by the caller to stop the fetch; the child is killed.
  CancelFlag cancel;
  // The folder of the platforms' cookie files; empty: PlatformSignIn's.
  QString cookiesFolder;
  // Where the fetch's copy of the cookie file is made; empty: the private
  // temporary folder.
  QString cookieCopyFolder;
  // Tests only: links whose host may be loopback or private.
  std::function<bool(const QUrl&)> allowPrivate;
};

// Downloads the video behind `url` into the references folder: the given
// section, else at most the first `maxSeconds`.
QCoro::Task<Fetch> fetchReference(QUrl url, double maxSeconds,
                                  std::optional<Section> section = std::nullopt,
                                  Options options = {});

// The yt-dlp half of fetchReference, whatever the link's host.
QCoro::Task<Fetch> fetchWithYtDlp(QUrl url, double maxSeconds, std::optional<Section> section,
                                  Options options = {});

// yt-dlp's argument list for one fetch into `folder`, signed in with the
// Netscape cookie file `cookies` when one is given.
QStringList ytDlpArguments(const QString& url, double maxSeconds,
                           const std::optional<Section>& section, const QString& folder,
                           const QString& cookies = {});

// The platform's cookie file (PlatformSignIn's "cookies/<platform>.txt")
// for `url`, when the user signed in to its platform; else empty.
QString cookieFileFor(const QUrl& url, const QString& cookiesFolder = {});

// The program fetchWithYtDlp runs when Options::program is empty.
QString ytDlpProgram();

// The error of a yt-dlp run that did not succeed, from its exit status and
// the text it wrote to standard error.
FetchError ytDlpError(int exitCode, const QString& errorText);

// ---- the host table -------------------------------------------------------

// The platform of a post link ("youtube", "tiktok", "instagram", "x",
// "vimeo"), or "" when `url` is not a post on a recognised video platform.
// A post carries an id of its platform's form (YouTube: 11 characters;
// TikTok: a long number or a short link's code; Instagram: a shortcode of 5
// or more; X and Vimeo: a number): an empty id, or one cut short, is none.
QString platformOf(const QUrl& url);
// Whether `url` is an http(s) post on a recognised video platform.
bool isPlatformPost(const QUrl& url);
// The video id of a YouTube link: youtu.be short links, the "v" query item
// of /watch and the /shorts/, /live/ and /embed/ forms, on the main and the
// privacy-enhanced hosts. Nothing for any other link.
std::optional<QString> youTubeID(const QUrl& url);

}  // namespace LinkFetch
