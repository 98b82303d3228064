#pragma once
// The texts of the projects home and its menus, as pure functions:
//   whenLabel     a project's age in words ("just now", "5m ago", "3h ago",
//                 "yesterday", "4d ago", else the month and day, lower-cased)
//   lengthText    whole seconds, halves away from zero: "42s" up to 59, else
//                 "m:ss"
//   stagedLine    what the home has staged: "sound ready", or "2 clips · 1:05"
//   posterTime    the source time a staged clip's poster frame is taken at
//   displayName   a project file's name without its extension

#include "Engine/Model/VideoClip.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace HomeText {

// `date`'s age at `now`: 24 to 48 hours ago is "yesterday" whatever the
// calendar says; a week or more gives "MMM d" in the user's locale and time
// zone, lower-cased; a date in the future is "just now".
QString whenLabel(const QDateTime& date, const QDateTime& now);
QString whenLabel(const QDateTime& date);  // at the current time

// A clip's timeline length: VideoClip::effectiveDuration (a speed of 0 or
// below plays at 1).
double timelineLength(const VideoClip& clip);
QString lengthText(double seconds);
// "sound ready" without clips, else "<n> clip(s) · <total length>".
QString stagedLine(const QList<VideoClip>& clips);
// sourceStart plus the smaller of a tenth of sourceDuration and 0.5 s.
double posterTime(const VideoClip& clip);
QString displayName(const QString& path);

}  // namespace HomeText
