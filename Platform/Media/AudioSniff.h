#pragma once
// Whether bytes received from a service are a sound file: libavformat's
// content probe over the leading bytes (never the name or a declared type)
// must name one of the audio containers qor reads, with at least the score
// the probe itself trusts without reading further. A page of HTML, a JSON
// error or random bytes is not audio. Pure and thread-safe.

#include <QByteArrayView>

namespace AudioSniff {

bool isAudio(QByteArrayView bytes);

// Whether the bytes are a sound file whose first samples decode, read as
// the import reads a file (MediaProbe with decodeFirst: the audio track's
// decoder must give one frame of samples). The bytes go to a temporary file
// in the private temporary folder for the read and it is removed after.
// Blocking (a few milliseconds for a sound); thread-safe.
bool firstSamplesDecode(QByteArrayView bytes);

}  // namespace AudioSniff
