#include "Platform/HostedUpload.h"

#include "Platform/CurlModule.h"
#include "Platform/Log.h"
#include "Platform/Modules.h"

namespace CurlModule {

const Runtime* runtime(QString* failure) {
  struct Opened {
    const Runtime* runtime = nullptr;
    QString failure;
  };
  static const Opened opened = [] {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) {
      Log::line(QStringLiteral("HostedUpload"),
                QStringLiteral("the network library %1 could not be loaded: %2").arg(path, why));
      return Opened{nullptr, QStringLiteral("%1: %2").arg(path, why)};
    };
    const Modules::Symbol entry = Modules::resolve(path, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!r || r->version != kVersion || !r->run)
      return fail(QStringLiteral("of another build of the program"));
    return Opened{r, {}};
  }();
  if (failure) *failure = opened.failure;
  return opened.runtime;
}

}  // namespace CurlModule

namespace HostedUpload {

Outcome run(Request request) {
  QString failure;
  if (const CurlModule::Runtime* r = CurlModule::runtime(&failure))
    return r->run(std::move(request));
  Outcome out;
  if (request.cancel.isCancelled() || request.abandoned.isCancelled())
    out.dropped = BoundedRead::Dropped::cancelled;
  else
    out.transportError =
        QStringLiteral("the network library could not be loaded (%1)").arg(failure);
  return out;
}

}  // namespace HostedUpload
