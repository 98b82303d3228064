#pragma once
// Video-platform links in chat text: detection, removal and tidying. The
// link service (titles, thumbnails, downloads) is not built yet; this is the
// detection the composer and the bubbles need. Pure functions, any thread.

#include <QList>
#include <QString>
#include <QUrl>

namespace VideoLinks {

struct Found {
  qsizetype start = 0;   // offset in the text, UTF-16 units
  qsizetype length = 0;  // length of the link as written
  QUrl url;
  bool operator==(const Found&) const = default;
};

// Every link in `text`, in text order, whose scheme begins with "http", whose
// host is a recognised video platform and whose path looks like a post there.
// Empty at once when the text holds neither "://" nor "www.".
QList<Found> links(const QString& text);

// Runs of spaces and tabs become one space, blanks before a line break go,
// and both ends are trimmed of white space and line breaks.
QString tidied(const QString& text);

// `text` without its recognised links, tidied.
QString stripped(const QString& text);

// The short text a link pill shows: host and path, plus the video's id when
// the path alone does not name the video (a "watch" page names it in "v").
// Other query items (start time, playlist) are left out.
QString label(const QUrl& url);

// Whether `url` is a post on a recognised video platform (LinkFetch's host
// table, which the reference fetcher uses too).
bool isPlatformPost(const QUrl& url);

}  // namespace VideoLinks
