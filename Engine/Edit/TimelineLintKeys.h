#pragma once
// Key names and values of the timeline checker's report. The agent's tools
// and the session's comparison of reports read these exact texts, so they
// are named here once and nowhere else.

#include <QLatin1StringView>

namespace TimelineLintKeys {

// Report
inline constexpr QLatin1StringView ok{"ok"};
inline constexpr QLatin1StringView totalDurationSeconds{"totalDurationSeconds"};
inline constexpr QLatin1StringView v1ClipCount{"v1ClipCount"};  // video clips on track 0
inline constexpr QLatin1StringView violations{"violations"};

// Violation
inline constexpr QLatin1StringView type{"type"};
inline constexpr QLatin1StringView atSeconds{"atSeconds"};
inline constexpr QLatin1StringView endSeconds{"endSeconds"};
inline constexpr QLatin1StringView durationSeconds{"durationSeconds"};
inline constexpr QLatin1StringView track{"track"};  // "V1" for track 0
inline constexpr QLatin1StringView clipId{"clipId"};
inline constexpr QLatin1StringView offsetSeconds{"offsetSeconds"};
inline constexpr QLatin1StringView pictureSourceSeconds{"pictureSourceSeconds"};
inline constexpr QLatin1StringView soundSourceSeconds{"soundSourceSeconds"};
inline constexpr QLatin1StringView edge{"edge"};  // "in" or "out"

// Violation types
inline constexpr QLatin1StringView v1Gap{"v1Gap"};
inline constexpr QLatin1StringView overlap{"overlap"};
inline constexpr QLatin1StringView orphanedLink{"orphanedLink"};
inline constexpr QLatin1StringView desyncedLink{"desyncedLink"};
inline constexpr QLatin1StringView linkedDurationMismatch{"linkedDurationMismatch"};
inline constexpr QLatin1StringView fragment{"fragment"};
inline constexpr QLatin1StringView midWordEdge{"midWordEdge"};

// Edges of a midWordEdge
inline constexpr QLatin1StringView edgeIn{"in"};
inline constexpr QLatin1StringView edgeOut{"out"};

}  // namespace TimelineLintKeys
