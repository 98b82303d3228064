#pragma once
// Downloads the media file behind a web link into the user's Downloads/qor
// folder so that it can be imported. Google Drive and Dropbox share links are
// rewritten to their direct-download form first. Every refusal is one
// sentence written for the agent model, saying what went wrong and what to
// ask the user.
//
// Danger: a link is outside input. Hosts that resolve to this computer, to a
// link-local or to a private network address are refused, before the first
// request and again at every redirect (redirects are followed here, one hop
// at a time, never by the network stack). Only tests allow loopback, through
// Options::allowPrivate. Saved names are cut to a plain file name: a server cannot choose
// the folder, hide the file or replace an existing one (QFile::rename never
// overwrites).
//
// Limits, each ending the download with one sentence and no file left
// behind: the body may not pass the byte cap (the free space of the folder
// less DiskGuard's margin, and the ceiling of the setting
// "qor.download.maxBytes"); the whole download, every redirect hop included,
// must end within its deadline; the caller's cancel flag stops it at once.
// Only 2xx bodies are read, through Platform/BoundedRead (Qt's read buffer
// of 1 MiB); a redirect's or an error's body is never read (the reply is
// dropped when its head arrives).
//
// Saved names keep no control or bidirectional-override characters, so a
// name shows as what it is.
//
// Main thread: the transfer runs on the hosted calls' network manager
// (HostedCall::network); the body is streamed to a temporary file in the
// target folder as it arrives.

#include "Platform/Cancel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace RemoteMedia {

struct FetchError {
  QString message;
  bool operator==(const FetchError&) const = default;
};

struct Options {
  QString folder;  // empty: the Downloads folder's "qor"
  // Tests only: the request URLs (first link or redirect hop) that may reach
  // a loopback or private address. Unset: none may.
  std::function<bool(const QUrl&)> allowPrivate;
  int maxRedirects = 10;
  int timeoutMs = 300'000;  // without a byte arriving
  // The whole download, all hops: 4 hours.
  qint64 deadlineMs = 4LL * 3600 * 1000;
  // The most bytes of one body; 0: the setting "qor.download.maxBytes",
  // else kDefaultMaxBytes. The folder's free space less DiskGuard's margin
  // caps it further.
  qint64 maxBytes = 0;
  // Raised by the caller to stop the download; checked every
  // kCancelPollMs and at every piece of the body.
  CancelFlag cancel;
};

inline constexpr qint64 kDefaultMaxBytes = 64LL << 30;  // 64 GiB
inline constexpr int kCancelPollMs = 100;

struct Outcome {
  QString path;  // the saved file, when no error
  std::optional<FetchError> error;
};

// Downloads `link`; the saved file exists and holds at least 1,024 bytes.
QCoro::Task<Outcome> download(QString link, Options options = {});

// The default target folder: QStandardPaths' Downloads folder + "/qor".
QString defaultFolder();

// The URL to request: Drive and Dropbox links rewritten; nothing when the
// text is not an http or https URL with a host.
std::optional<QUrl> directURL(const QString& text);
std::optional<QString> driveFileID(const QUrl& url);

QString statusMessage(int status, const QString& host);
QString privateLinkMessage(const QString& host);
QString htmlMessage(const QString& host);
// True for a "Content-Type" naming a web page.
bool isHTML(const QString& contentType);
// The name to save under: the server's suggested name, else the link's last
// path component, else "download"; cut to a safe plain file name (no
// separators, control or bidirectional-control characters, no leading dot),
// with an extension from the content type when it has none.
QString filename(const QString& contentType, const QUrl& requestURL, const QString& suggested);
// The file name a Content-Disposition header suggests, or "".
QString suggestedName(const QByteArray& contentDisposition);
// Why the host of `url` may not be fetched from, or nothing: every address
// it resolves to (on a worker thread) must be public. `allowPrivate` skips
// the check (tests). The check every request hop of download() passes, for
// other fetchers of outside links to use as well.
QCoro::Task<std::optional<FetchError>> checkHost(QUrl url, bool allowPrivate = false);

}  // namespace RemoteMedia
