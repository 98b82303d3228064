#pragma once
// The library panel's words and the small decisions its views paint from:
// the status line and summary of the footer, the empty states of the grids
// and the results list, the badges of a tile and the lines of a result row,
// the help texts of the library button and the scope chips. Pure functions,
// any thread.

#include "Engine/Library/LibraryHit.h"
#include "Engine/Model/MediaSource.h"

#include <QString>

#include <optional>

namespace LibraryTexts {

// What the picture search reports about itself.
struct VisualStatus {
  enum class Kind { idle, installing, indexing, failed, unsupported };
  Kind kind = Kind::idle;
  double progress = 0;  // installing: 0...1
  QString message;      // failed
};

inline const QString kUnsupported =
    QStringLiteral("Visual search isn't available on this computer.");
inline const QString kNothingImported = QStringLiteral("Nothing imported yet");
inline const QString kNotMounted = QStringLiteral("Not mounted");
inline const QString kAlreadyInProject = QStringLiteral("Already in this project");
inline const QString kAddHelp =
    QStringLiteral("Add at playhead, or at the end if that spot is taken. Drag to place exactly.");
inline const QString kEmptyProjectTitle = QStringLiteral("Nothing here yet.");
inline const QString kEmptyProjectHint =
    QStringLiteral("Drop footage anywhere, use Import, or add a source with +.");
inline const QString kNoFootage = QStringLiteral("No footage found here.");
inline const QString kLooking = QStringLiteral("Looking…");
inline const QString kOnVavoz = QStringLiteral("on Vavoz");  // drawn lower-cased (the eyebrow)
inline const QString kMountToUse = QStringLiteral("· mount the drive to use these");
inline const QString kRowNotMounted = QStringLiteral("not mounted");
inline const QString kShowInFileManager = QStringLiteral("Show in File Manager");
inline const QString kAddToCut = QStringLiteral("Add to cut");
inline const QString kAddToCutHelp =
    QStringLiteral("At the playhead, or at the end if that spot is taken");

// The status line; none when there is nothing to report. `placeholders`
// counts only for a source whose root exists (the caller passes 0 else).
std::optional<QString> statusText(const VisualStatus& status, int placeholders, int notIndexed);

// The summary of what the scope holds: the project's item count, a source's
// file and video counts, or "Not mounted".
QString projectSummary(int items);
QString sourceSummary(bool rootExists, int files, int videos);

// The results list's line when a search ended with nothing and search by
// picture has no models (the footer says why and how to get them).
inline const QString kNoNameMatch = QStringLiteral("No file names match.");

// The search field's hint while its text is too short to search.
inline const QString kShortQueryHint = QStringLiteral("3 characters or more");

// The results list's line when a search ended with nothing.
QString noResults(int notIndexed);

// A source grid with nothing in it, not scanning: the title and the hint
// (empty when there is none).
struct Empty {
  QString title;
  QString hint;
};
Empty emptySource(const MediaSource& source, bool rootExists);

// The tile's corner badge.
enum class Badge { none, duration, inLibrary };
Badge badge(double duration, bool inLibrary);
// The add button shows for a hovered tile that is neither image nor sound.
bool tileOffersAdd(bool hovered, bool isImage, bool isAudio);

// "1:05:15 – 1:10:00" at 30 frames per second.
QString spanText(const LibraryHit::Span& span);
// The folder of a Vavoz asset's path: "/Shoots/Day 2/A001.mov" → "Shoots/Day 2".
QString vavozFolder(const QString& path);
// The row's second line: the span, else the Vavoz folder, else "".
QString rowDetail(const LibraryHit& hit);

// The library button's help text.
QString buttonHelp(bool open);
// A scope chip's help text.
QString chipHelp(const QString& label, bool available);
// A chip's count as drawn: none for no count and for 0.
std::optional<QString> chipCount(std::optional<int> count);

// The search field's prompt.
QString prompt(const std::optional<QString>& sourceName);

}  // namespace LibraryTexts
