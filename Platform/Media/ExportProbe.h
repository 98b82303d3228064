#pragma once
// Verifies a finished movie or audio file: size, duration, picture size
// after rotation, frame rate, codec names; decodes every frame of the first
// video track (timing the pass, and finding black stretches) and measures
// the first audio track (sample peak, RMS of the channel average, loudness
// by ITU-R BS.1770, silent stretches). Failures never throw: each is a
// field of the report. The report's JSON is read by the agent's
// export-inspection tool and handed to the model.
//
// A file that ends before the length its header states (a truncated
// download or an interrupted write) is reported as failing, never as fine.
//
// Thread contract: stateless; probeNow() blocks and may run on any worker,
// probe() runs it on the thread pool and resumes the caller on its thread.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace ExportProbe {

// A stretch of black picture or silence, in seconds of the file.
struct Stretch {
  double start = 0;
  double end = 0;
  bool operator==(const Stretch&) const = default;
};

struct AudioSummary {
  int channels = 0;           // of the source track; at least 1, 2 when it states none
  double sampleRate = 48000;  // the rate the samples were measured at, always 48 kHz
  double peakDbfs = -120;     // sample peak over every channel, 1 decimal, floor -120
  double rmsDbfs = -120;      // RMS of the channel average, 1 decimal, floor -120
  // ITU-R BS.1770 integrated loudness, 1 decimal; none when nothing passes
  // the gates (silence, or less than 0.4 s of sound).
  std::optional<double> integratedLufsEstimate;
  double silentSeconds = 0;        // of silent 0.4 s blocks (below -90 dB), 1 decimal
  QList<Stretch> silentStretches;  // runs of silent blocks, in order
  bool operator==(const AudioSummary&) const = default;
};

struct Report {
  QString path;
  int64_t fileSizeBytes = 0;
  double durationSeconds = 0;  // 3 decimals; 0 when unknown
  std::optional<int> width;    // display size after the track's rotation
  std::optional<int> height;
  std::optional<double> fps;          // 3 decimals
  std::optional<QString> videoCodec;  // four-character code text: avc1, hvc1, apcn
  std::optional<QString> audioCodec;  // aac, lpcm, …
  bool decodeOK = false;
  std::optional<QString> decodeError;  // absent when decodeOK
  int64_t framesDecoded = 0;
  double decodeSeconds = 0;  // wall-clock time of the decode pass, 3 decimals
  // Runs of black pictures of at least 0.25 s; present with a video track.
  std::optional<QList<Stretch>> blackStretches;
  std::optional<AudioSummary> audio;
  bool operator==(const Report&) const = default;
};

Report probeNow(const QString& path);
QCoro::Task<Report> probe(QUrl url);

// JSON form: keys are the field names; absent optional fields have no key
// (never null). Stretches are objects {"start", "end"}.
QJsonObject toJson(const Report& report);
QJsonObject toJson(const AudioSummary& summary);
// Reads the JSON form; none (and `error` names the key) when a required key
// is missing or of the wrong type.
std::optional<Report> reportFromJson(const QJsonObject& json, QString* error = nullptr);

// Internal, exposed for tests: the level summary of interleaved 48 kHz
// samples of `channels` channels; none for no whole frame.
std::optional<AudioSummary> summarizeSamples(const float* interleaved, int64_t frames,
                                             int channels);

}  // namespace ExportProbe
