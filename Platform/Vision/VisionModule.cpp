#include "Platform/Vision/VisionModule.h"

#include "Platform/Log.h"
#include "Platform/Modules.h"

namespace VisionModule {

namespace {

struct Opened {
  const Runtime* runtime = nullptr;
  QString failure;
};

bool complete(const Runtime* r) {
  return r && r->version == kVersion && r->attachLog && r->openFaces && r->closeFaces &&
         r->facesForThisThread && r->facesReady && r->detectFaces && r->downscaledCopy &&
         r->segment && r->detect && r->upperBodyBoxes && r->salientBoxes && r->startRun &&
         r->endRun && r->nextInRun && r->looks;
}

const Opened& opened() {
  static const Opened once = [] {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) {
      const QString text = QStringLiteral("%1: %2").arg(path, why);
      Log::line(QStringLiteral("Vision"),
                QStringLiteral("the face and subject detectors could not be loaded: %1").arg(text));
      return Opened{nullptr, text};
    };
    const Modules::Symbol entry = Modules::resolve(path, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!complete(r)) return fail(QStringLiteral("of another build of the program"));
    r->attachLog(LogDoors{&Log::line, &Log::lineOnce, &Log::outputLine});
    return Opened{r, {}};
  }();
  return once;
}

}  // namespace

const Runtime* runtime() { return opened().runtime; }

QString failure() { return opened().failure; }

}  // namespace VisionModule
