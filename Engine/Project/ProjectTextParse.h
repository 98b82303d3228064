#pragma once
// Parsing a project file's text on several threads.
//
// The long record lists of the document ("audio", "clips", "markers",
// "motions" under "state") are nearly all of a large file. Their elements
// are cut into runs at the list's own commas, each run parsed as an array
// of its own on a thread of its own, and the elements put back, in order,
// into the document parsed without them.
//
// The result is always exactly QJsonDocument::fromJson's, error and offset
// included: whenever the text holds something the cut does not read
// plainly (a key written with an escape or given twice, nesting near the
// parser's limit, a run or the rest that does not parse), the whole text
// is parsed in one piece instead.
//
// Thread contract: callable from any thread; it blocks until every run it
// started has finished.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ProjectTextParse {

// Runs smaller than this are not worth a thread.
inline constexpr qsizetype kMinRunBytes = 256 * 1024;

// `threads`: how many runs to parse at once; 1 (or a short text) parses in
// one piece. `error` as for QJsonDocument::fromJson.
QJsonDocument parse(const QByteArray& text, QJsonParseError* error, int threads,
                    qsizetype minRunBytes = kMinRunBytes);

}  // namespace ProjectTextParse
