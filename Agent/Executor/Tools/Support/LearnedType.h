#pragma once
// The type a project's look gives the text and caption tools, as a call's
// ToolServices carries its reader (learnedType); TextTools.h says how the
// tools apply it.
//
// Thread contract: main thread.

#include "Engine/Model/ProjectState.h"

#include <QString>

#include <functional>
#include <optional>

class StyleProfileStore;

namespace TextTools {

struct LearnedType {
  std::optional<QString> styleID;
  std::optional<QString> styleRole;  // the role of `styleID`'s preset, when it has one
  std::optional<QString> fontFamily;
  std::optional<QString> fontWeight;
  std::optional<double> tracking;
  std::optional<QString> colorHex;
  bool operator==(const LearnedType&) const = default;
};
// A reader of the type a project's look gives.
using TypeReader = std::function<std::optional<LearnedType>(const ProjectState&)>;
// The active look's type from `looks`, or nothing (no look, or a look id
// that names no saved look).
std::optional<LearnedType> activeType(const ProjectState& state, const StyleProfileStore& looks);

}  // namespace TextTools
