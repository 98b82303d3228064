#pragma once
// The microphone, recorded into short WAV chunk files. A QAudioSource on
// the default input, in the device's preferred format, read in buffers of
// 1024 frames; each buffer is appended to the open chunk file (libsndfile,
// WAV with the input's rate, channel count and sample format) and measured
// (RMS of the first channel, a 0…1 meter level) for the owner.
//
// Chunk files are "qor-dictation-<UUID>.wav" in the folder given to open()
// (the caller's private temporary folder), created with mode 0600 and never
// over an existing name. The owner decides where to cut; the audio thread
// closes the file, opens the next and hands the finished path back, so a
// file is only ever written and closed on that one thread. Whoever receives
// a path owns the file and deletes it; a chunk still open when the feed
// closes without a ticket or is destroyed is deleted here.
//
// Thread contract: the feed lives on the main thread and its signals arrive
// there (queued); the device, the open chunk and the sample conversion live
// on the feed's own audio thread and are touched only there. Calls are
// handed over in order.

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QThread;

struct MicrophoneBuffer {
  float rms = 0;       // of the first channel, 0 for an empty buffer
  float level = 0;     // min(1, (14 * rms) ^ 0.7)
  double seconds = 0;  // frames / sample rate
};
Q_DECLARE_METATYPE(MicrophoneBuffer)

class MicrophoneFeed : public QObject {
  Q_OBJECT

 public:
  enum class Opening {
    ok,
    noDevice,      // no input device, or one without channels or rate
    fileFailed,    // the first chunk file could not be created
    deviceFailed,  // the device would not open or start
  };
  Q_ENUM(Opening)

  struct Format {
    int sampleRate = 48000;
    int channels = 1;
  };

  static constexpr int kFramesPerBuffer = 1024;
  static const QString kChunkPrefix;  // "qor-dictation-"

  explicit MicrophoneFeed(QObject* parent = nullptr);
  ~MicrophoneFeed() override;

  // Opens the default input and the first chunk in `folder`; answers with
  // opened(). Nothing is recorded until it answers ok.
  void open(const QString& folder);
  // Tests and benchmarks: the same, without a device; buffers come from
  // push() (interleaved float samples, any length) as if captured.
  void openSynthetic(const QString& folder, Format format);
  void push(QVector<float> interleaved);

  // Closes the current chunk and opens the next; answers chunkClosed(ticket,
  // path). A next chunk that cannot be opened is tried again at each later
  // buffer, which is not recorded meanwhile.
  void cut(int ticket);
  // Stops the device (or the synthetic input) and closes the current chunk,
  // answering chunkClosed(ticket, path).
  void close(int ticket);

  // The level of a buffer of this RMS.
  static float levelFor(float rms);
  // Removes the chunk files left in `folder` (by a crash); the paths removed.
  static QStringList sweep(const QString& folder);

 signals:
  void opened(MicrophoneFeed::Opening result);
  void captured(MicrophoneBuffer buffer);
  // `path` is empty when no chunk was open (its creation had failed).
  void chunkClosed(int ticket, const QString& path);

 private:
  class Worker;
  QThread* thread_;
  Worker* worker_;  // lives on thread_
  // Closed chunks handed back and not yet delivered; the destructor deletes
  // what never arrived. Guarded by inFlightLock_ (both threads).
  QMutex inFlightLock_;
  QStringList inFlight_;
};
