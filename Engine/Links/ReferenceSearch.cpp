#include "Engine/Links/ReferenceSearch.h"

namespace {

ReferenceSearch* installedSearch = nullptr;

}  // namespace

ReferenceSearch::Failure::Failure(QString text, bool unconfigured)
    : message(std::move(text)), notConfigured(unconfigured), utf8_(message.toUtf8()) {}

QCoro::Task<ReferenceSearch::Group> ReferenceSearch::search(QString, int, QString) {
  // The least search: nothing is sent and nothing is published.
  throw Failure(kNotAvailable, true);
  co_return {};
}

ReferenceSearch& ReferenceSearch::shared() {
  static ReferenceSearch least;
  return installedSearch ? *installedSearch : least;
}

void ReferenceSearch::setShared(ReferenceSearch* search) { installedSearch = search; }
