// Speech-to-text replies: they come from the network, are kept in the
// transcript cache and read back, and their word times decide where cuts
// go. The same bytes are read as a reply of each route and as a cache file.
// A reply is refused with a reason or reads to a transcript whose every time
// lies in a file; a transcript's cache form reads back equal; and its speech
// map answers each cut with a finite time no farther than the largest shift,
// refined only onto a bin of the peaks.

#include "Engine/Speech/SpeechMap.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/TranscriptionError.h"
#include "fuzz/FuzzTargets.h"

#include <cmath>
#include <optional>

namespace {

using QorFuzz::check;

constexpr double kMaxShift = 0.75;
constexpr qsizetype kPeaks = 6000;  // 60 s at 100 a second
constexpr qsizetype kMostCutTimes = 64;

template <class Read>
std::optional<Transcript> reply(const QByteArray& body, Read read) {
  try {
    return read(body);
  } catch (const TranscriptionError& e) {
    check(e.kind() == TranscriptionError::Kind::decoding, "a refused reply is a decoding error");
    check(!e.description().isEmpty(), "a refused reply says why");
    return std::nullopt;
  }
}

void checkTimes(const Transcript& t) {
  for (const TranscriptWord& w : t.words)
    check(isTimeInFile(w.start) && isTimeInFile(w.end), "every word time lies in a file");
  for (const TranscriptEvent& e : t.events.value_or(QList<TranscriptEvent>{}))
    check(isTimeInFile(e.start) && isTimeInFile(e.end), "every event time lies in a file");
}

void checkCacheRoundTrip(const Transcript& t) {
  const std::optional<Transcript> back = Transcript::decoded(t.encoded());
  check(back.has_value(), "a transcript's cache form reads");
  check(back->toJson() == t.toJson(), "a transcript reads back equal from its cache form");
}

// The peaks a refinement searches, from the input's bytes.
QList<float> peaksOf(const QByteArray& bytes) {
  QList<float> peaks(kPeaks, 0.5f);
  for (qsizetype i = 0; i < kPeaks && !bytes.isEmpty(); ++i)
    peaks[i] = float(quint8(bytes.at(i % bytes.size()))) / 255.0f;
  return peaks;
}

void checkCuts(const Transcript& t, const QList<float>& peaks) {
  const std::optional<SpeechMap::Entry> map = SpeechMap::build(t);
  if (!map) {
    check(t.words.isEmpty(), "only a transcript without words has no map");
    return;
  }
  QList<double> times = {0, 1.5, 59.99, 1e6};
  for (const TranscriptWord& w : map->words) {
    if (times.size() >= kMostCutTimes) break;
    times << w.start << w.end << (w.start + w.end) / 2;
  }
  for (const double at : times) {
    const SpeechMap::Decision d = SpeechMap::decide(*map, at, kMaxShift);
    check(std::isfinite(d.cut.time), "a cut lands on a finite time");
    check(std::abs(d.cut.time - at) <= kMaxShift * (1 + 1e-9) + 1e-9,
          "a cut moves no farther than the largest shift");
    const SpeechGuard::SafeCut refined = SpeechMap::refine(*map, d, at, peaks);
    const bool onABin = refined.time >= 0 && refined.time <= double(kPeaks - 1) / 100;
    check(refined.time == d.cut.time || onABin, "a refined cut lies on a bin of the peaks");
  }
}

void checkTranscript(const Transcript& t, const QList<float>& peaks) {
  checkTimes(t);
  checkCacheRoundTrip(t);
  checkCuts(t, peaks);
}

}  // namespace

int QorFuzz::speechReply(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<float> peaks = peaksOf(bytes);
  if (const auto scribe = reply(bytes, &SpeechRequests::fromScribeReply))
    checkTranscript(*scribe, peaks);
  if (const auto whisper = reply(bytes, &SpeechRequests::fromWhisperReply))
    checkTranscript(*whisper, peaks);
  if (const std::optional<Transcript> cached = Transcript::decoded(bytes))
    checkTranscript(*cached, peaks);
  return 0;
}
