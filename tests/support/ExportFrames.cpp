#include "support/ExportFrames.h"

#include <QCoroTask>
#include <QUrl>

namespace ExportFrames {

Exported exportAndDecode(const ProjectState& state, const QString& movie,
                         Exporter::Resolution resolution, const MediaFiles::RawVideo& how,
                         Exporter::Format format, RenderServices::SubjectMatte mattes) {
  Exported out;
  Exporter exporter;
  exporter.setSubjectMattes(std::move(mattes));
  out.outcome =
      QCoro::waitFor(exporter.exportProject(state, format, resolution, QUrl::fromLocalFile(movie)));
  out.error = exporter.lastError();
  if (out.outcome.status == ExportOutcome::Status::succeeded)
    out.frames = MediaFiles::decode(movie, how);
  return out;
}

}  // namespace ExportFrames
