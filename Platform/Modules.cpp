#include "Platform/Modules.h"

#include <QDir>
#include <QFileInfo>

namespace Modules {

QString path(const QString& fileName) {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/qor-video/") +
                         fileName);
}

}  // namespace Modules
