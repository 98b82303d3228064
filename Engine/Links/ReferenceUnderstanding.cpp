#include "Engine/Links/ReferenceUnderstanding.h"

#include <atomic>

namespace ReferenceUnderstanding {

namespace {

std::atomic<bool>& unconfigured() {
  static std::atomic<bool> flag{true};
  return flag;
}

QCoro::Task<QUrl> noExcerpt(QUrl, double, double) {
  throw Failure(kNoExcerpt);
  co_return {};
}

QCoro::Task<WatchAnswer> notConfigured(Source, QString) {
  // The least service: nothing is sent, and the session learns at once.
  unconfigured().store(true);
  throw Failure(kNotConfigured);
  co_return {};
}

QCoro::Task<Understood> noShotMap(Source, QList<StyleReference::Shot>, std::optional<double>) {
  unconfigured().store(true);
  throw Failure(kNotConfigured);
  co_return {};
}

}  // namespace

Failure::Failure(QString text) : message(std::move(text)), utf8_(message.toUtf8()) {}

Services leastServices() { return Services{&noExcerpt, &notConfigured, &noShotMap}; }

Services& services() {
  static Services installed = leastServices();
  return installed;
}

QCoro::Task<QUrl> excerpt(QUrl url, double from, double to) {
  const auto make = services().excerpt ? services().excerpt : leastServices().excerpt;
  co_return co_await make(std::move(url), from, to);
}

QCoro::Task<WatchAnswer> watch(Source source, QString question) {
  const auto ask = services().watch ? services().watch : leastServices().watch;
  co_return co_await ask(std::move(source), std::move(question));
}

QCoro::Task<Understood> understand(Source source, QList<StyleReference::Shot> shots,
                                   std::optional<double> duration) {
  const auto map = services().understand ? services().understand : leastServices().understand;
  co_return co_await map(std::move(source), std::move(shots), duration);
}

bool unconfiguredThisSession() { return unconfigured().load(); }
void setUnconfiguredThisSession(bool value) { unconfigured().store(value); }

bool isAvailable() { return !unconfiguredThisSession(); }

QString availabilityNote() { return isAvailable() ? QString() : kUnavailableNote; }

}  // namespace ReferenceUnderstanding
