#include "UI/Shell/CrashNotice.h"

#include <QFileInfo>

namespace CrashNotice {

QString text(const ProjectPersistence::LaunchRestore& restore) {
  using Kind = ProjectPersistence::LaunchRestore::Kind;
  const QString opening = QStringLiteral("qor quit unexpectedly last time.");
  const QString name =
      restore.name.isEmpty() ? QFileInfo(restore.path).completeBaseName() : restore.name;
  switch (restore.kind) {
    case Kind::project:
      return opening +
             QStringLiteral(" \u201c%1\u201d was reopened from its last autosave.").arg(name);
    case Kind::autosave:
      return opening +
             QStringLiteral(
                 " Your unsaved project \u201c%1\u201d was restored from its last autosave.")
                 .arg(name);
    case Kind::unreadable: {
      QString reason = restore.error.value_or(QStringLiteral("it could not be read"));
      if (!reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
      return opening + QStringLiteral(" %1 could not be reopened: %2")
                           .arg(QFileInfo(restore.path).fileName(), reason);
    }
    case Kind::kept:
      return opening +
             QStringLiteral(" Its last project was not reopened, as work had already begun.");
    case Kind::nothing:
      break;
  }
  return opening + QStringLiteral(" There was no unsaved work to restore.");
}

}  // namespace CrashNotice
