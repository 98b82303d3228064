#pragma once
// Small media files made with ffmpeg during the test run. Fixture files are
// shared by the run's test processes and must not be changed; tests that
// need a file of their own write it with writeFile (in this process's
// sandbox).

#include <QSize>
#include <QString>

#include <ostream>

namespace MediaFixtures {

// Path of the named fixture; empty when ffmpeg could not make it.
// Names:
//   "h264_aac.mp4"   testsrc 160×90 25 fps + 440 Hz sine, 1 s
//   "prores.mov"     testsrc 160×90 25 fps ProRes 422, 1 s, no sound
//   "sine.wav"       1 s of 440 Hz
//   "still.png", "still.jpg"  one testsrc picture, 160×90
//   "small.png"      one testsrc picture, 80×45
//   "turned270.mp4", "turned90.mp4"  h264_aac.mp4 stream-copied with a
//                    quarter-turn display matrix (rotate tag 270 / 90)
//   "dated.mp4"      creation_time 2024-05-06T07:08:09Z
//   "anamorphic.mp4" 160×90 stored, sample aspect 2:1
//   "cover.mp3"      1 s of sine with still.png as attached cover art
//   "exif6.jpg"      still.jpg with EXIF orientation 6 (turn clockwise)
//   "counter.mp4"    2 s at 25 fps, keyframe every 10, B-frames, lossless;
//                    frame n is flat grey with luma 16 + 4n (see frameIndex)
//   "frames.mp4", "frames.mov", "frames.avi", "frames.ts", "frames.m2ts"
//   (H.264; the last with 192-byte camcorder packets),
//   "frames.mkv", "frames-hevc.ts" (HEVC, open groups), "frames.webm" (VP9):
//                    the same 90 pictures, 64×48 at 25 fps, each a testsrc
//                    frame with its own hue; a keyframe every 40 frames, and
//                    3 B-frames except in VP9. Each has "<name>.rgba": every
//                    picture as decoded by the ffmpeg command from the start,
//                    raw RGBA in presentation order.
QString path(const QString& name);

// Writes `bytes` to a file in the sandbox and returns its path.
QString writeFile(const QString& name, const QByteArray& bytes);

// A fresh empty folder in the sandbox.
QString folder(const QString& name);

}  // namespace MediaFixtures

// Readable QSize in test failures.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
