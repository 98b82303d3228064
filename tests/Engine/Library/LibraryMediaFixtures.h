#pragma once
// Small media files for the media-library cache tests, written into this
// test process's sandbox.

#include <QList>
#include <QString>

namespace LibraryMedia {

// A WAV file of 32-bit float samples at `rate` Hz with `channels`
// interleaved channels.
QString floatWav(const QString& name, const QList<float>& samples, int rate = 8000,
                 int channels = 1);

// ffmpeg's testsrc picture at 160×90, 25 fps, a keyframe every second,
// `seconds` long, with no sound; empty when ffmpeg failed.
QString silentVideo(const QString& name, double seconds);
// The same with a 440 Hz tone in stereo AAC.
QString videoWithTone(const QString& name, double seconds);

// A fresh empty folder in the sandbox.
QString folder(const QString& name);

}  // namespace LibraryMedia
