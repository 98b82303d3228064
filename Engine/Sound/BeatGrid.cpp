#include "Engine/Sound/BeatGrid.h"

#include "Engine/Sound/Decimals.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/CacheKey.h"
#include "Platform/FileRead.h"
#include "Platform/Json.h"
#include "Platform/Media/MonoDecoder.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace BeatGrid {

namespace {

constexpr qint64 kMaxCacheBytes = 64 * 1024;
// The largest onset must pass this share of the loudest frame's RMS (−60 dB).
constexpr double kLeastOnset = 0.001;

Error error(int code, const QString& text) { return {code, text}; }

Error tooShort() {
  return error(1, QStringLiteral("Audio too short to find a beat grid (need a few seconds)."));
}
Error noAudioTrack() { return error(2, QStringLiteral("No audio track in file.")); }
Error notDecoded(const QString& description) {
  return error(3, QStringLiteral("Could not decode audio: ") +
                      (description.isEmpty() ? QStringLiteral("unknown") : description) +
                      QLatin1Char('.'));
}
Error noBeat() { return error(4, QStringLiteral("No steady beat found in this audio.")); }

// Frame RMS values of 8 kHz samples, fed in pieces; a remainder of fewer
// than 80 samples is dropped at the end.
class Envelope {
 public:
  void reserve(std::optional<double> seconds) {
    if (seconds && *seconds * kSampleRate >= 1 && *seconds < 1e6)
      env_.reserve(size_t(*seconds * 100) + 101);
  }
  void add(const float* samples, size_t count) {
    samples_ += qint64(count);
    for (size_t i = 0; i < count; ++i) {
      sum_ += double(samples[i]) * double(samples[i]);
      if (++inFrame_ == kFrameSamples) {
        env_.push_back(std::sqrt(sum_ / kFrameSamples));
        sum_ = 0;
        inFrame_ = 0;
      }
    }
  }
  qint64 samples() const { return samples_; }
  const std::vector<double>& values() const { return env_; }

 private:
  std::vector<double> env_;
  double sum_ = 0;
  int inFrame_ = 0;
  qint64 samples_ = 0;
};

// Half away from zero; positions are never negative.
qint64 nearestFrame(double p) { return qint64(std::floor(p + 0.5)); }

Result fromEnvelope(const std::vector<double>& env, qint64 sampleCount) {
  if (sampleCount < kMinSamples) return {std::nullopt, tooShort()};
  const qint64 n = qint64(env.size());
  std::vector<double> flux(size_t(n), 0.0);
  double strongest = 0;
  for (qint64 i = 1; i < n; ++i) {
    const double rise = env[size_t(i)] - env[size_t(i - 1)];
    if (rise > 0) {
      flux[size_t(i)] = rise;
      strongest = std::max(strongest, rise);
    }
  }
  const double loudest = *std::max_element(env.begin(), env.end());
  // Silence or a steady drone (whose frames differ only by rounding): every
  // score would tie near 0 and the grid would be an artefact of the search
  // order.
  if (!(strongest > kLeastOnset * loudest)) return {std::nullopt, noBeat()};

  // Coarse period: raw autocorrelation, ties to the shortest lag.
  qint64 bestLag = 33;
  double bestSum = -1;
  for (qint64 lag = 33; lag <= 100; ++lag) {
    double sum = 0;
    for (qint64 k = 0; k + lag < n; ++k) sum += flux[size_t(k)] * flux[size_t(k + lag)];
    if (sum > bestSum) {
      bestSum = sum;
      bestLag = lag;
    }
  }
  const double coarse = 6000.0 / double(bestLag);

  // Local onset value by nearest whole frame r: the largest of r−1, r, r+1,
  // frames outside the file counting 0. Index r + 1 of `local`, for r from
  // −1 to n (a position below n can round up to n).
  std::vector<double> local(size_t(n + 2), 0.0);
  auto fluxAt = [&](qint64 i) { return i >= 0 && i < n ? flux[size_t(i)] : 0.0; };
  for (qint64 r = -1; r <= n; ++r)
    local[size_t(r + 1)] = std::max({fluxAt(r - 1), fluxAt(r), fluxAt(r + 1)});
  auto localAt = [&](double p) { return local[size_t(nearestFrame(p) + 1)]; };
  const double frames = double(n);
  // Mean local value at start, start + step, ... below n.
  auto meanFrom = [&](double start, double step) {
    double sum = 0;
    qint64 count = 0;
    for (double p = start; p < frames; p += step) {
      sum += localAt(p);
      ++count;
    }
    return count > 0 ? sum / double(count) : 0.0;
  };

  struct Candidate {
    double tempo;
    double score;
    double phase;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(610);
  for (double tempo = coarse - 3; tempo <= coarse + 3; tempo += 0.01) {
    const double period = 6000.0 / tempo;
    double best = -1;
    double bestPhase = 0;
    for (double phase = 0; phase < period; phase += 0.5) {
      const double score = meanFrom(phase, period);
      if (score > best) {
        best = score;
        bestPhase = phase;
      }
    }
    candidates.push_back({tempo, best, bestPhase});
  }
  // The best score, then the first run of candidates tied with it (equal to
  // rounding: the same onsets summed over a different count of beats), and
  // the middle of that run.
  double top = -1;
  for (const Candidate& c : candidates) top = std::max(top, c.score);
  const double tolerance = 1e-9 * std::max(1e-300, top);
  size_t first = 0;
  while (candidates[first].score < top - tolerance) ++first;
  size_t last = first;
  while (last + 1 < candidates.size() && candidates[last + 1].score >= top - tolerance) ++last;
  const Candidate& winner = candidates[first + (last - first) / 2];
  const double tempo = winner.tempo;
  const double phase = winner.phase;
  const double period = 6000.0 / tempo;

  // Bar phase: the beat offset whose bar positions score best.
  int barOffset = 0;
  double barBest = -1;
  for (int k = 0; k < 4; ++k) {
    const double start = phase + k * period;
    if (start >= frames) continue;
    const double score = meanFrom(start, 4 * period);
    if (score > barBest) {
      barBest = score;
      barOffset = k;
    }
  }

  // First strong downbeat: whole bars past a quiet intro. The loudness is
  // read with the grid's own one-frame tolerance: the beat phase sits at the
  // earliest position that still reaches the onset, so the frame it rounds
  // to is often the quiet one just before the hit.
  auto envAt = [&](qint64 i) { return i >= 0 && i < n ? env[size_t(i)] : 0.0; };
  const double start = phase + barOffset * period;
  double downbeat = start;
  for (double p = start; p < frames; p += 4 * period) {
    const qint64 r = nearestFrame(p);
    if (r < n && std::max({envAt(r - 1), envAt(r), envAt(r + 1)}) > 0.35 * loudest) {
      downbeat = p;
      break;
    }
  }

  Analysis a;
  a.bpm = Decimals::round(tempo, 3);
  a.beatSec = Decimals::round(60.0 / tempo, 5);
  a.barSec = Decimals::round(240.0 / tempo, 5);
  a.firstDownbeatSec = Decimals::round(downbeat / 100.0, 4);
  a.durationSec = Decimals::round(frames / 100.0, 1);
  return {a, {}};
}

Error decodeError(const MonoDecoder::Result& r) {
  switch (r.status) {
    case MonoDecoder::Status::noAudio:
      return noAudioTrack();
    case MonoDecoder::Status::unreadable:
    case MonoDecoder::Status::failed:
    case MonoDecoder::Status::stopped:
    case MonoDecoder::Status::completed:
      break;
  }
  return notDecoded(r.error);
}

// A read counts when it completed or handed out at least one sample.
bool usable(const MonoDecoder::Result& r) {
  if (r.status == MonoDecoder::Status::completed) return true;
  return (r.status == MonoDecoder::Status::failed) && r.samples > 0;
}

}  // namespace

QJsonObject Analysis::toJson() const {
  return {{QStringLiteral("bpm"), bpm},
          {QStringLiteral("beatSec"), beatSec},
          {QStringLiteral("barSec"), barSec},
          {QStringLiteral("firstDownbeatSec"), firstDownbeatSec},
          {QStringLiteral("durationSec"), durationSec}};
}

Analysis Analysis::fromJson(const JsonReader& r) {
  Analysis a;
  a.bpm = r.requireDouble(QStringLiteral("bpm"));
  a.beatSec = r.requireDouble(QStringLiteral("beatSec"));
  a.barSec = r.requireDouble(QStringLiteral("barSec"));
  a.firstDownbeatSec = r.requireDouble(QStringLiteral("firstDownbeatSec"));
  a.durationSec = r.requireDouble(QStringLiteral("durationSec"));
  return a;
}

Result analyzeSamples(const std::vector<float>& samples) {
  Envelope envelope;
  envelope.add(samples.data(), samples.size());
  return fromEnvelope(envelope.values(), envelope.samples());
}

Result analyze(const QUrl& url) {
  Envelope envelope;
  MonoDecoder::Sink sink;
  sink.opened = [&](std::optional<double> seconds) { envelope.reserve(seconds); };
  sink.samples = [&](const float* samples, size_t count) {
    envelope.add(samples, count);
    return true;
  };
  const MonoDecoder::Result read = MonoDecoder::decode(url.toLocalFile(), kSampleRate, sink);
  if (!usable(read)) return {std::nullopt, decodeError(read)};
  return fromEnvelope(envelope.values(), envelope.samples());
}

Samples monoSamples(const QUrl& url, double sampleRate) {
  Samples out;
  const int rate = std::isfinite(sampleRate) ? int(std::lround(sampleRate)) : 0;
  MonoDecoder::Sink sink;
  sink.opened = [&](std::optional<double> seconds) {
    // A size hint only; an absurd duration must not fail the read.
    if (seconds && *seconds * rate >= 1 && *seconds < 24 * 3600.0)
      out.samples.reserve(size_t(*seconds * rate) + size_t(rate));
  };
  sink.samples = [&](const float* samples, size_t count) {
    out.samples.insert(out.samples.end(), samples, samples + count);
    return true;
  };
  const MonoDecoder::Result read = MonoDecoder::decode(url.toLocalFile(), rate, sink);
  if (!usable(read)) {
    out.samples.clear();
    out.error = decodeError(read);
  }
  return out;
}

QString cacheKey(const QString& path) { return CacheKey::forFile(path); }

QString beatsDirectory() { return AppPaths::dataFolder(QStringLiteral("beats")); }

Result analyzeCached(const QUrl& url, const QString& folder) {
  const QString path = url.toLocalFile();
  const QString dir = folder.isEmpty() ? beatsDirectory() : folder;
  const QString file = dir + QLatin1Char('/') + cacheKey(path) + QStringLiteral(".json");
  const FileRead::Result read = FileRead::readAll(file, kMaxCacheBytes);
  if (read.ok()) {
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes);
    if (doc.isObject()) {
      try {
        return {Analysis::fromJson(JsonReader(doc.object())), {}};
      } catch (const JsonDecodeError&) {
        // An outdated or torn entry: analysed again and replaced.
      }
    }
  }
  Result fresh = analyze(url);
  if (fresh.ok())
    AtomicFile::write(file, QJsonDocument(fresh.analysis->toJson()).toJson(QJsonDocument::Compact));
  return fresh;
}

}  // namespace BeatGrid
