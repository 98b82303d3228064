#pragma once
// Whether bytes received from a service are a sound file: libavformat's
// content probe over the leading bytes (never the name or a declared type)
// must name one of the audio containers qor reads, with at least the score
// the probe itself trusts without reading further. A page of HTML, a JSON
// error or random bytes is not audio. Pure and thread-safe.

#include <QByteArrayView>

namespace AudioSniff {

bool isAudio(QByteArrayView bytes);

}  // namespace AudioSniff
