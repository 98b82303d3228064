#include "Platform/Ocr/OcrModule.h"

#include "Platform/Log.h"
#include "Platform/Modules.h"

namespace OcrModule {

const Runtime* runtime() {
  static const Runtime* const opened = []() -> const Runtime* {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) -> const Runtime* {
      Log::line(QStringLiteral("TextRecognizer"),
                QStringLiteral("the text recognizer %1 could not be loaded: %2").arg(path, why));
      return nullptr;
    };
    const Modules::Symbol entry = Modules::resolve(path, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!r || r->version != kVersion || !r->start || !r->end || !r->pass || !r->setLocalThreshold)
      return fail(QStringLiteral("of another build of the program"));
    return r;
  }();
  return opened;
}

}  // namespace OcrModule
