#include "Platform/Modules.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace Modules {

QString path(const QString& fileName) {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/qor-video/") +
                         fileName);
}

Symbol resolve(const QString& path, const char* name) {
  if (!QFileInfo(path).isFile()) return {nullptr, QStringLiteral("no such file")};
  QLibrary library(path);
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) return {nullptr, library.errorString()};
  void* function = reinterpret_cast<void*>(library.resolve(name));
  if (!function)
    return {nullptr, QFileInfo(path).fileName() + QStringLiteral(" has no entry point")};
  return {function, {}};
}

}  // namespace Modules
