#include "Engine/Footage/FootageCompletion.h"

namespace FootageCompletion {

namespace {
Port& slot() {
  static Port port;
  return port;
}
}  // namespace

void install(Port port) { slot() = std::move(port); }

bool installed() { return static_cast<bool>(slot()); }

QString signInText() { return QStringLiteral("Sign in to use qor (Settings, account section)."); }

QCoro::Task<Reply> ask(Request request) {
  if (!slot()) co_return Reply{{}, signInText()};
  const Port port = slot();  // a later install does not end this request's port
  QCoro::Task<Reply> asking = port(std::move(request));
  co_return co_await std::move(asking);
}

}  // namespace FootageCompletion
