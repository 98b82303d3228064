#include "Agent/Executor/Tools/Support/PlanSidecar.h"

#include "Engine/Persistence/ProjectPersistence.h"
#include "Platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace PlanSidecar {

std::optional<QString> path(const ProjectPersistence* persistence) {
  if (!persistence || !persistence->currentURL()) return std::nullopt;
  const QString& project = *persistence->currentURL();
  const QString suffix = QFileInfo(project).suffix();
  if (suffix.isEmpty()) return project + QStringLiteral(".plan.md");
  return project.chopped(suffix.size()) + QStringLiteral("plan.md");
}

QByteArray content(const EditPlan& plan) {
  const QString text = QStringLiteral("<!-- qor edit plan · status: ") +
                       editPlanStatusRawValue(plan.status) + QStringLiteral(" -->\n\n") +
                       plan.markdown + u'\n';
  return text.toUtf8();
}

std::optional<QString> write(const ProjectPersistence* persistence, const EditPlan& plan) {
  const std::optional<QString> file = path(persistence);
  if (file) AtomicFile::write(*file, content(plan));
  return file;
}

void follow(const ProjectPersistence* persistence, const std::optional<EditPlan>& plan) {
  if (plan) {
    write(persistence, *plan);
    return;
  }
  const std::optional<QString> file = path(persistence);
  // Only a regular file of ours goes; anything else at that path stays.
  if (file && QFileInfo(*file).isFile()) QFile::remove(*file);
}

}  // namespace PlanSidecar
