#include "Platform/Media/AudioSniff.h"

#include "Platform/AppPaths.h"
#include "Platform/Media/MediaProbe.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace AudioSniff {

namespace {

// The containers a generated sound comes in.
constexpr const char* kAudioDemuxers[] = {
    "mp3",           "aac",  "wav", "flac", "ogg", "mov,mp4,m4a,3gp,3g2,mj2",
    "matroska,webm", "aiff", "caf", "w64"};

// The probe reads at most this much; more adds nothing for these formats.
constexpr qsizetype kProbeBytes = 1 << 16;

}  // namespace

bool isAudio(QByteArrayView bytes) {
  if (bytes.isEmpty()) return false;
  const qsizetype size = std::min(bytes.size(), kProbeBytes);
  // The probe reads up to AVPROBE_PADDING_SIZE bytes past the end: zeroed.
  QByteArray buffer(size + AVPROBE_PADDING_SIZE, '\0');
  std::memcpy(buffer.data(), bytes.data(), static_cast<size_t>(size));
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = reinterpret_cast<unsigned char*>(buffer.data());
  probe.buf_size = static_cast<int>(size);
  probe.mime_type = nullptr;
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (!format || score < AVPROBE_SCORE_RETRY) return false;
  for (const char* name : kAudioDemuxers)
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

bool firstSamplesDecode(QByteArrayView bytes) {
  if (!isAudio(bytes)) return false;
  QString folder = AppPaths::privateTemporaryFolder();
  if (folder.isEmpty()) folder = QDir::tempPath();
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral("qor-sound-XXXXXX")));
  if (!file.open() || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
    return false;
  MediaProbe::Options options;
  options.decodeFirst = true;
  const MediaResult<MediaInfo> probed = MediaProbe::probe(file.fileName(), options);
  return probed.ok() && probed.value().hasAudio && !probed.value().hasVideo;
}

}  // namespace AudioSniff
