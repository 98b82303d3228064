#include "Engine/Typography/QorFonts.h"

#include "Engine/Model/ProjectState.h"

namespace QorFonts {

QCoro::Task<void> ensureFamilies(ProjectState document) {
  Q_UNUSED(document);  // nothing yet: font fetching is not built
  co_return;
}

void registerCached() {}

void refreshCatalogIfStale() {}

}  // namespace QorFonts
