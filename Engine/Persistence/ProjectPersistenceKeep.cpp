// Keeping the open document before another one replaces it.

#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QLocale>

namespace {

bool holdsWork(const ProjectState& s) {
  return !s.library.isEmpty() || !s.clips.isEmpty() || !s.audio.isEmpty() || !s.motions.isEmpty();
}

// A document name used as a file name must stay inside its folder.
QString fileSafeName(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QChar(0), QLatin1Char('-'));
  return name;
}

}  // namespace

ProjectPersistence::KeptWork ProjectPersistence::keepCurrentWork() {
  if (currentURL_ && stateCameFromCurrentURL_) {
    KeptWork kept;
    autosave(true);  // the project file and the autosave copy, now
    kept.failure = saveFailure_;
    return kept;
  }
  return keepUnboundWork();
}

ProjectPersistence::KeptWork ProjectPersistence::keepUnboundWork() {
  KeptWork kept;
  const ProjectState current = store_.state();
  if (!holdsWork(current)) return kept;
  AppPaths::makeFolder(projectsFolder());
  const QString stamp =
      QLocale().toString(options_.localNow(), QStringLiteral("MMM d 'at' h.mm AP"));
  const QString base =
      fileSafeName(current.name.isEmpty() ? QStringLiteral("Untitled") : current.name) +
      QStringLiteral(" \u2014 ") + stamp;
  const QString target = freeName(projectsFolder(), base);
  try {
    ProjectFile::save(current, target);
    recents_.remember(target);
    kept.datedCopy = target;
  } catch (const ProjectFile::Error& e) {
    kept.failure = e.description;
  }
  return kept;
}

bool ProjectPersistence::newProjectKeepingWork() {
  const KeptWork kept = keepCurrentWork();
  if (kept.failure) {
    setLastError(QStringLiteral("Couldn't start a new project \u2014 the unsaved project could "
                                "not be kept first: ") +
                 *kept.failure);
    return false;
  }
  newProject();
  return true;
}
