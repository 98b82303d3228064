#include "Agent/Executor/Tools/Picture/LookSources.h"

#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Engine/Color/ReferenceLook.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

namespace LookSources {

void install() {
  ReferenceLook::Sources& sources = ReferenceLook::sources();
  sources.profileMeasured = [](const QString& id) -> std::optional<StyleReference::Measurements> {
    const std::optional<StyleProfile> look = ReferenceTools::store().profile(id);
    if (!look) return std::nullopt;
    return look->measured;
  };
  sources.lastAnalysis = []() -> std::optional<StyleReference::Measurements> {
    const std::optional<ReferenceTools::LastAnalysis>& last = ReferenceTools::lastAnalysis();
    if (!last) return std::nullopt;
    return last->measurements;
  };
}

}  // namespace LookSources
