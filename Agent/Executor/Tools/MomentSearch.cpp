#include "Agent/Executor/Tools/MomentSearch.h"

namespace MomentSearch {

QStringList searchTerms(const QString&) { return {}; }

QList<SpokenHit> spokenHits(const QStringList&, const Transcript&, int) { return {}; }

Services defaultServices() { return {}; }

Services& services() {
  static Services current = defaultServices();
  return current;
}

QCoro::Task<Found> moments(ProjectStore*, QString, std::optional<QString>, int, bool,
                           std::optional<QString>, std::shared_ptr<CancelSignal>) {
  co_return Found{};
}

}  // namespace MomentSearch
