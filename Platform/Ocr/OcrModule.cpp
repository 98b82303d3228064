#include "Platform/Ocr/OcrModule.h"

#include "Platform/Log.h"
#include "Platform/Modules.h"

#include <QLibrary>

namespace OcrModule {

const Runtime* runtime() {
  static const Runtime* const opened = []() -> const Runtime* {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) -> const Runtime* {
      Log::line(QStringLiteral("TextRecognizer"),
                QStringLiteral("the text recognizer %1 could not be loaded: %2").arg(path, why));
      return nullptr;
    };
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) return fail(library.errorString());
    using Entry = const Runtime* (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(kEntryPoint));
    if (!entry) return fail(QStringLiteral("no entry point"));
    const Runtime* r = entry();
    if (!r || r->version != kVersion || !r->start || !r->end || !r->pass || !r->setLocalThreshold)
      return fail(QStringLiteral("of another build of the program"));
    return r;
  }();
  return opened;
}

}  // namespace OcrModule
