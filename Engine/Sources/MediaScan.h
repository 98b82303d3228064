#pragma once
// Between the paths a user hands over and the import pipeline: which file
// names count as media, the expansion of files and folders into a flat list
// of media files, the record of one import and the sentence the user reads
// about it, and the recognition of a path pasted as chat text.
//
// Stateless; every function may run on any thread. expand() blocks for the
// length of its walk, so the pipeline and the agent run it on a worker.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace MediaScan {

// The most files one expansion yields, and the most one folder walk collects.
inline constexpr int kCap = 2000;

// The 24 lower-case extensions treated as media (9 video, 7 audio, 8 image).
// "aif", "tif", "3gp" and "mpg" are not members.
const QSet<QString>& mediaExtensions();
// The lower-cased text after the last dot of the file name, or "".
QString extensionOf(const QString& fileName);

struct Expansion {
  QList<QUrl> urls;     // media files to import, at most kCap, first reached first
  qint64 folders = 0;   // given URLs that were existing folders
  qint64 skipped = 0;   // entries inside those folders that are not media files
  qint64 refused = 0;   // media entries inside those folders that the read rule refused
  bool hitCap = false;  // a folder held more than kCap media files, or the result was full

  bool operator==(const Expansion&) const = default;
};

// Whether a file may be read, given its resolved path (links and dot
// segments resolved). Called from the walking thread.
using ReadRule = std::function<bool(const QString& resolvedPath)>;

// Files given directly are kept whatever their extension; folders are walked
// (through sub-folders when `recursive`), hidden entries left out, and each
// folder's media sorted as a file browser shows them (case-insensitive, digit
// runs by value: clip2 before clip10). A path reached twice is listed once,
// at its first position; a URL at which nothing exists is dropped uncounted.
//
// Every folder entry is judged where its links lead: a link that leads
// nowhere, and anything that is not a regular file there (a device, a named
// pipe, a socket), is skipped. With `readable`, a folder entry the rule
// refuses is left out and counted in `refused`, and the entries taken are
// listed by their resolved paths, the ones the rule judged; directly given
// files are the caller's to judge.
Expansion expand(const QList<QUrl>& urls, bool recursive, const ReadRule& readable = {});

struct Report {
  qint64 imported = 0;                 // files that became library items
  bool placedOnTimeline = false;       // at least one clip was laid on the timeline
  qint64 folders = 0;                  // from the expansion
  qint64 skipped = 0;                  // from the expansion
  qint64 unreadable = 0;               // files the pipeline failed to open as media
  QStringList refusals;                // per unreadable file: a sentence naming it and why
  bool hitCap = false;                 // from the expansion
  std::optional<QString> diskFailure;  // a finished sentence; when set, the whole message
  bool stopped = false;                // the caller stopped it before anything was written
  // Per file imported although its opening pictures do not decode: a clause
  // naming it ("the first 8 s of clip.mp4 don't decode"), in batch order.
  QStringList damaged;
  // The names of the files imported whose pictures are HDR, in batch order:
  // they are shown and exported tone mapped into SDR, which the message says.
  QStringList hdr;
  // Per file imported with more than one sound track, in batch order: a
  // sentence saying only the first is used (soundTracksSentence).
  QStringList soundTracks;

  bool operator==(const Report&) const = default;

  // The sentence about the HDR files, or nothing without any.
  std::optional<QString> hdrSentence() const;

  // The user-facing summary, or nothing when the import went as expected.
  // Files that could not be read are named whenever nothing was imported,
  // also when they were found in folders.
  std::optional<QString> message() const;

 private:
  std::optional<QString> importedMessage() const;  // imported != 0, without the HDR sentence
  QString notImportedMessage() const;              // imported == 0
};

// "interview.mov has 2 sound tracks; qor uses the first."
QString soundTracksSentence(const QString& fileName, int tracks);

// The file or folder that the whole of a chat message names: an absolute
// path, "~/…", a file:// URL, optionally wrapped in double quotes or with its
// spaces escaped by backslashes. Nothing unless something exists there.
std::optional<QUrl> pastedLocation(const QString& text);

}  // namespace MediaScan
