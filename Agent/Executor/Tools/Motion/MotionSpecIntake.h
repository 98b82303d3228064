#pragma once
// The one door through which an agent-written motion document enters the
// project, and the bake of its web layers once it is in.
//
// decodeMotionSpec, in this order: design tokens resolved against the
// project's accent (the brand kit's, else kDefaultAccent) at the canvas
// height; house easings filled in; the tree decoded; the controls checked
// (a document with bad controls reports only those); the lint run at the
// project's canvas and kLintFps, whatever the project's frame rate. Lint
// errors refuse the document; warnings travel with it. The intake never
// writes: the caller writes only after a decode succeeded.
//
// bakeWebLayers hands every web layer (nested ones too) to the baker, whose
// page runtime is the sandboxed headless page (no network, no files, a
// time limit); nothing here loads model-written HTML any other way. An
// unchanged layer finds its movie and only reads its framing sidecar.
//
// Thread contract: main thread. decodeMotionSpec is synchronous and reads
// the state it is given; bakeWebLayers re-reads the store when it starts.

#include "Engine/Model/MotionSpec.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Motion/MotionDesignTokens.h"
#include "Engine/Motion/MotionLint.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class ProjectStore;

namespace MotionSpecIntake {

// The accent of a project without a brand kit accent.
inline const QString kDefaultAccent = QStringLiteral("#A8C152");
// The lint's frame rate, fixed whatever the project's rate.
inline constexpr double kLintFps = 30;

// The render size of the project's canvas ratio (1920 x 1080 for wide).
QSizeF canvas(const ProjectState& state);
// The brand kit's accent, else kDefaultAccent.
QString accent(const ProjectState& state);
// The token sheet of the project: its accent at the canvas height (>= 1).
DesignTokens tokens(const ProjectState& state);

struct SpecDecode {
  std::optional<MotionSpec> spec;  // set when decoded
  QList<MotionIssue> warnings;     // every lint finding of a decoded document
  QString refusal;                 // the text for the model when refused
  bool decoded() const { return spec.has_value(); }
};

// The model's `spec` argument, checked for the project in `state`.
// `description` (the clip's name and the ask) is handed to the lint.
SpecDecode decodeMotionSpec(const ProjectState& state, const QJsonObject& spec,
                            const std::optional<QString>& description);

// "spec.controls invalid — fix and resend:" and one "- " line per problem,
// every control examined; none when all controls are sound.
std::optional<QString> validateControls(const MotionSpec& spec);

// Findings as the model reads them ("severity", "rule", "fix", "layer").
QJsonArray issuesJson(const QList<MotionIssue>& issues);

// Bakes every web layer of `spec` for the store's canvas and library; the
// baker's notes, one per layer (a failure's line or a framing note). A
// document without web layers returns {} at once, without reading the store;
// a store gone before the bake also gives {}.
QCoro::Task<QStringList> bakeWebLayers(QPointer<ProjectStore> store, MotionSpec spec);

}  // namespace MotionSpecIntake
