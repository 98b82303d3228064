#pragma once
// The document records the tests build again and again: clips of each kind
// placed on the timeline, library items and transitions, with the fields a
// test usually leaves alone at their defaults. A fixture that wants its own
// names or files passes them; anything else it sets on the record returned.

#include "Engine/Model/ProjectState.h"

#include <QString>
#include <QUrl>

namespace RecordBuilders {

// The URL of `file` in the folder /media (a place no test writes to).
QUrl mediaUrl(const QString& file);

// A video clip using `duration` seconds of its source from the start,
// placed at `start` on video track `track`.
VideoClip videoClip(double start, double duration, qint64 track = 0,
                    const QUrl& source = mediaUrl(QStringLiteral("clip.mov")),
                    const QString& name = QStringLiteral("clip"));

// A sound clip using `duration` seconds of its source from the start,
// placed at `start` on audio track `track`.
AudioClip audioClip(double start, double duration, qint64 track = 0,
                    const QUrl& source = mediaUrl(QStringLiteral("sound.wav")),
                    const QString& name = QStringLiteral("sound"));

// A motion clip of `duration` seconds with no layers, at `start` on video
// track `track`.
MotionClip motionClip(double start, double duration, qint64 track = 0,
                      const QString& name = QStringLiteral("title"));

// A library item for the file at `url`.
MediaAsset mediaAsset(const QUrl& url, double duration, bool hasVideo = true, bool hasAudio = true,
                      const QString& name = {});

// A transition over the cut at `time` on video track `track`.
Transition transition(qint64 track, double time, double duration = 0.5);

}  // namespace RecordBuilders
