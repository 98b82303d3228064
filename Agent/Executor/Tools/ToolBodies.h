#pragma once
// How a family of tools hands its specs to the registry: each family has a
// registration function that adds one `ToolSpec` per tool it runs (the spec
// sits beside the bodies in the family's own file), and the registry calls
// every family of `families()` once (ToolSpecs::all()). Adding a tool is its
// spec and body in its family's file; a new family is one line here and one
// in `families()`.
//
// Every family writes the document through `EditTools::Edit`
// (EditToolSupport.h), so a call abandoned by its watchdog or by Stop writes
// nothing.

#include "Agent/Executor/ToolSpec.h"

#include <QJsonObject>
#include <QList>

namespace ToolBodies {

// The specs one registration pass collects, in the order they were added.
class Table {
 public:
  // The tool `definition` names, with the facts of `spec` (its name and
  // definition are taken from `definition`).
  void add(QJsonObject definition, ToolSpec spec) {
    spec.name = definition.value(QLatin1String("name")).toString();
    spec.definition = std::move(definition);
    specs_.append(std::move(spec));
  }
  const QList<ToolSpec>& specs() const { return specs_; }

 private:
  QList<ToolSpec> specs_;
};

struct Family {
  const char* name;
  void (*registerTools)(Table& table);
};

// The tool families, in registration order.
const QList<Family>& families();

}  // namespace ToolBodies

// The families (the folders below this one).
namespace PlacementTools {
void registerTools(ToolBodies::Table& table);
}
namespace MoveLinkTools {
void registerTools(ToolBodies::Table& table);
}
namespace SplitDeleteTools {
void registerTools(ToolBodies::Table& table);
}
namespace TransportTools {
void registerTools(ToolBodies::Table& table);
}
namespace PlanSkillTools {
void registerTools(ToolBodies::Table& table);
}
namespace TransitionMarkerTools {
void registerTools(ToolBodies::Table& table);
}
namespace TrimTool {
void registerTools(ToolBodies::Table& table);
}
namespace ClipPropertyTools {
void registerTools(ToolBodies::Table& table);
}
namespace SoundShapingTools {
void registerTools(ToolBodies::Table& table);
}
namespace ProjectSettingsTools {
void registerTools(ToolBodies::Table& table);
}
namespace InsertReplaceGapTools {
void registerTools(ToolBodies::Table& table);
}
// Delivery and housekeeping: sound measurement, LUTs and cameras, files,
// export (their own headers).
namespace SoundMeasureTools {
void registerTools(ToolBodies::Table& table);
}
namespace LutCameraTools {
void registerTools(ToolBodies::Table& table);
}
namespace FileTools {
void registerTools(ToolBodies::Table& table);
}
namespace ExportTools {
void registerTools(ToolBodies::Table& table);
}
// Text, captions and type: TextTools.h, CaptionTools.h, FontTools.h.
