#include "support/ExportFrames.h"

#include <QCoroTask>
#include <QUrl>

namespace ExportFrames {

Exported exportAndDecode(const ProjectState& state, const QString& movie,
                         Exporter::Resolution resolution, const MediaFiles::RawVideo& how,
                         Exporter::Format format) {
  Exported out;
  Exporter exporter;
  out.outcome =
      QCoro::waitFor(exporter.exportProject(state, format, resolution, QUrl::fromLocalFile(movie)));
  out.error = exporter.lastError();
  if (out.outcome.status == ExportOutcome::Status::succeeded)
    out.frames = MediaFiles::decode(movie, how);
  return out;
}

}  // namespace ExportFrames
