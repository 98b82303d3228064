#pragma once
// The timeline checker: structural problems of a document in a form the
// editing agent reads directly (gaps and fragments on track 0, overlapping
// items on video tracks, broken or drifting picture-sound links, cuts on
// track 0 inside spoken words). Pure functions over a document value; main
// thread only (the spoken-word check reads the speech cache). Key names of
// the report: TimelineLintKeys.h. Times in a report are rounded to the
// millisecond, halves away from zero.

#include "Engine/Model/ProjectState.h"
#include "Engine/Project/DocumentQueries.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace TimelineLint {

// Whether a source time of a file lies inside a spoken word; nullopt when
// the file has no cached transcript.
using MidWordQuery = std::function<std::optional<bool>(double sourceTime, const QUrl& url)>;

// The gaps of track 0 longer than 0.01 s, from time 0 on, in ascending
// order; none after the last item.
QList<DocumentQueries::Span> v1Gaps(const ProjectState& state);

// The report: "ok", "totalDurationSeconds", the track-0 clip count and
// "violations" (gaps, overlaps, links, fragments, cuts inside words, in that
// order). `midWord` defaults to the speech cache's answer.
QJsonObject report(const ProjectState& state, const MidWordQuery& midWord = {});

// One "<type>@<atSeconds to a tenth>" per violation ("overlap@12.3"); a
// violation missing either key counts as "?" and 0.0. Empty for a report
// without a list of violation objects.
QSet<QString> fingerprints(const QJsonObject& report);

}  // namespace TimelineLint
