#pragma once
// The words of the missing-media views: the card's headline and hint, the
// timeline label's place text and the finder's message and first folder.
// Pure functions of the tracker's places and a mount test, so each sentence
// is tested without a window.
//
// Main thread (the mount test may read the tracker).

#include "Engine/Library/MediaAvailability.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace MissingMediaText {

// Whether the volume holding a URL is mounted (true off volumes).
using MountTest = std::function<bool(const QUrl&)>;

// "1 clip moved somewhere on “Footage”.", "4 clips are on “Card A” and
// “Card B”, which aren’t connected.", "2 clips can’t be found on this computer."
QString headline(qsizetype count, const QList<MediaAvailability::Place>& places,
                 const MountTest& mounted);
// "Plug it in and they come right back, or point qor at where they are now."
// when every volume place is unplugged, else "Point qor at one of them, or
// the folder they’re in."
QString hint(const QList<MediaAvailability::Place>& places, const MountTest& mounted);
// The first place's first folder, shortened as the card shows it (the
// volume roots left out), or empty when there is none.
QString folderHint(const QList<MediaAvailability::Place>& places);
// "Find it" for one clip, else "Find them".
QString findTitle(qsizetype count);

// The timeline label's "can’t be found", "moved on NAME" or "on NAME".
QString placeText(const QUrl& url, const MountTest& mounted);

// The finder's message and the folder it opens in.
QString finderMessage(const QList<MediaAvailability::Place>& places);
QString finderStartFolder(const QList<MediaAvailability::Place>& places);

}  // namespace MissingMediaText
