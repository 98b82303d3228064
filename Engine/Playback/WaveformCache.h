#pragma once
// The loudness envelope of a media file's sound, kept in memory and on disk
// so that waveforms are drawn and levels measured without decoding the file
// again: one value per 10 ms of source (value i covers source seconds i/100
// to (i+1)/100), the largest absolute sample of the slice of the file's
// first audio stream as 8 kHz mono float, so full-scale sound gives 0...1.
// Nothing means the file has no decodable sound (not an empty waveform).
//
// Disk: one ".peaks" file per version of a media file in `<data>/waveforms`,
// named by the first 32 hex digits of SHA-256("path|size|mtime") (size in
// bytes, modification time in whole seconds since 1970, each 0 when it
// cannot be read): raw little-endian float32 values, no header. A file
// changed in place gets a new name; old files are never deleted. Files are
// written atomically, so a torn write never leaves a short waveform behind.
// An empty or unreadable peaks file counts as absent.
//
// Memory: at most 33 arrays, keyed like the disk file (path, size, mtime),
// so an edited file gets fresh peaks in the same run; the table is emptied
// wholesale when a new array would make it larger than 33.
//
// Work: concurrent asks for one file version share one load. A load reads
// the disk file on a worker (served at once, even during playback); else it
// waits while the player plays (PlaybackYield), then decodes on the one
// serial low-priority decode thread, so decodes of all files run one after
// another, and writes the peaks file there. A file without sound is not
// remembered: the next ask decodes again.
//
// Thread contract: peaks() is called, and resumes, on the thread that owns
// the cache's event loop (the main thread for shared()); the tables are
// touched there only. Decodes and file reads and writes run on workers.

#include "Engine/Pacing/PlaybackYield.h"
#include "Platform/Cancel.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class WaveformCache {
 public:
  static constexpr int kMemoryLimit = 33;  // arrays held at most

  // Decodes the peaks of a local file (blocking, on the decode thread).
  using Decoder =
      std::function<std::optional<QList<float>>(const QString& path, const CancelFlag& cancel)>;

  struct Options {
    // The peaks folder; empty keeps peaks in memory only. shared() uses
    // `<data>/waveforms`, made on first use.
    QString folder;
    Decoder decode;  // default: Platform/Media's AudioPeaks::decode
    PlaybackYield yield = PlaybackYield::player();
  };

  static WaveformCache& shared();
  explicit WaveformCache(Options options);
  ~WaveformCache();

  // Stops the decodes: those not begun are dropped, the running one ends
  // early with nothing; loads waiting on them never finish. For the end of
  // the process.
  void stopWork();
  WaveformCache(const WaveformCache&) = delete;
  WaveformCache& operator=(const WaveformCache&) = delete;

  // The peaks of `url`'s file, or nothing. Never throws.
  QCoro::Task<std::optional<QList<float>>> peaks(QUrl url);

  // "path|size|mtime" of a local path as it stands now.
  static QString versionText(const QString& path);
  // The first 32 lowercase hex digits of SHA-256 of versionText(path).
  static QString fileKey(const QString& path);
  // The peaks file of `path` as it stands now; empty without a folder.
  QString peaksFile(const QString& path) const;

  // Arrays held in memory (tests).
  int memoryCount() const;

  struct State;  // shared with the loads under way

 private:
  std::shared_ptr<State> s_;
};
