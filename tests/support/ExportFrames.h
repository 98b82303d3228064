#pragma once
// "Export this and read the frames back": a document written by the
// Exporter, then decoded by the ffmpeg command into raw frames, for the
// tests that check what reached the movie.

#include "Engine/Export/Exporter.h"
#include "Engine/Model/ProjectState.h"

#include "support/MediaFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ExportFrames {

struct Exported {
  ExportOutcome outcome;
  std::optional<QString> error;  // the Exporter's lastError after the job
  QByteArray frames;             // empty when the export or the decoding failed
};

// Writes `state` to the file `movie`, its frames drawn with `mattes`, and
// decodes it as `how` says (by default every frame as RGB24). Waits for the
// export on this thread.
Exported exportAndDecode(const ProjectState& state, const QString& movie,
                         Exporter::Resolution resolution, const MediaFiles::RawVideo& how = {},
                         Exporter::Format format = Exporter::Format::mp4H264,
                         RenderServices::SubjectMatte mattes = {});

}  // namespace ExportFrames
