#include "Agent/Executor/Tools/Picture/LookSources.h"

#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Engine/Color/ReferenceLook.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

namespace LookSources {

void install(SessionSource session, const StyleProfileStore* looks) {
  ReferenceLook::Sources& sources = ReferenceLook::sources();
  sources.profileMeasured =
      [looks](const QString& id) -> std::optional<StyleReference::Measurements> {
    const std::optional<StyleProfile> look =
        (looks ? *looks : StyleProfileStore::shared()).profile(id);
    if (!look) return std::nullopt;
    return look->measured;
  };
  sources.lastAnalysis = [session =
                              std::move(session)]() -> std::optional<StyleReference::Measurements> {
    const std::shared_ptr<const ReferenceSession> current = session ? session() : nullptr;
    if (!current || !current->lastAnalysis) return std::nullopt;
    return current->lastAnalysis->measurements;
  };
}

}  // namespace LookSources
