#pragma once
// The loudness envelope of a media file's sound: one value per 10 ms of
// source (value i covers source seconds i/100 to (i+1)/100), full-scale
// audio giving 0...1. Nothing means the file has no decodable sound.
//
// This build does not decode sound for waveforms yet: every file answers
// nothing, so callers treat it as silent of information (no waveform, no
// quiet-point search). Main thread only.

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <optional>

class WaveformCache {
 public:
  static WaveformCache& shared();

  QCoro::Task<std::optional<QList<float>>> peaks(QUrl url);
};
