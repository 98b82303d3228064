#pragma once
// Grade matching: each clip's own primary grade corrected toward a target
// read by measurement, in up to four measure, correct, re-measure passes,
// then finished with stages the match owns (a residual tone curve, hue
// shifts, the target's grain, bloom and vignette).
//
// The passes (`run`): every clip is read as rendered (the `Reader`), its
// goal chosen (the fixed target, or per look the nearest look, fixed at the
// clip's first read), scored (ΔE + 4 (1 − hue overlap) + tone gap / 8), a
// clip more than 0.3 worse than its kept state is set back to its kept grade
// with its damping halved, the others get damped moves bounded around the
// grade they started with (a settled clip, whose moves are below the stop
// sizes, is left as it is); a pass where every clip settled ends the
// passes. A final guard sets back clips that ended worse, a final read
// gives the seams, and the owned stages are written.
//
// Writes go through the `Writer`, one call per grade write, revert and
// stage: the tool publishes them live and records the whole match as one
// step at the end. A writer that refuses (the call was stopped) ends the
// run.
//
// Last, the clips whose skin the first pass shielded get their person
// mattes: each one's source range below 98 % coverage is baked by
// SubjectMaskCache::shared() at utility priority, reporting through the
// writer's `matteReport`; the run does not wait for the bakes.
//
// Thread contract: `run` runs on the main thread between its awaits and
// reads the document afresh (`Writer::state`) before every write; the pure
// helpers run anywhere.

#include "Engine/Color/ReferenceLook.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/TextureRead.h"
#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace GradeMatch {

struct Plan {
  QList<VideoClip> clips;  // timeline order
  std::optional<ColorRead> target;
  std::optional<TextureRead> targetTexture;
  QList<StyleReference::Look> looks;  // per-look matching when there is no target
  QList<ColorRead> lookTargets;       // the looks' sanitised reads
  int passes = 3;                     // 1…4
  bool matchCast = true;
  bool matchCurve = true;
  bool matchHues = true;
  bool matchTexture = true;
  double skinProtect = 70;  // 0…100
};

struct Outcome {
  int passesRun = 0;
  QList<QJsonObject> clipRecords;  // of the last pass, at most 15
  QList<QJsonObject> seamRecords;  // after the final read, at most 15
  double worstDeltaE = 0;
  int toneCurvesFitted = 0;
  int hueShiftsFitted = 0;
  QMap<QString, int> textureStages;  // by kind raw value
  QHash<QUuid, int> chosenLook;
  bool anyRead = false;  // some clip was read at least once
  bool stopped = false;  // the writer refused a write
};

// Reads the clips as rendered now; clips without a read are absent.
using Reader = std::function<QCoro::Task<QHash<QUuid, ColorRead>>(QList<VideoClip> clips)>;

struct Writer {
  // The document as it stands now.
  std::function<ProjectState()> state;
  // Applies one change; false when it may not (nothing was written).
  std::function<bool(const std::function<void(ProjectState&)>& change)> write;
  // The progress handler of a shielded clip's person-matte bake (called on
  // a worker thread, 0…1); empty: the bakes report nothing.
  std::function<std::function<void(double)>(const VideoClip& clip)> matteReport;
};

QCoro::Task<Outcome> run(Plan plan, Reader read, Writer writer);

// The parts, for the tool and the tests --------------------------------------

// ΔE + 4 × (1 − hue overlap) + tone gap / 8 of `read` toward `goal`.
double score(const ColorRead& read, const ColorRead& goal);
// `g` held inside the windows around `base`: exposure ± 0.7, contrast ± 25,
// saturation ± 40, temperature ± 45 (± 30 when `balanceCap` < 100),
// tint ± 20, lift ± 15, gain ± 25, the shadow and highlight wheels ± 40 and
// the midtone wheel ± 30 per component.
void bound(GradeSettings& g, const GradeSettings& base, double balanceCap);
// The per-look distance of a clip's read (median, saturation, warmth) from
// a look's own read.
double lookDistance(const ColorRead& clip, const ColorRead& look);
// A target read with its damage held back: clipped highlights held to 96
// (median at most 70, seven percentiles at most 96), crushed blacks placed
// at 2, a median above 70 or below 15 capped or floored. Each new warning,
// worded with `label`, is appended to `warnings` once.
ColorRead sanitized(ColorRead read, const QString& label, QStringList& warnings);
// "maxPasses": the whole part clamped to 1…4; 3 when absent.
int passesFrom(std::optional<double> maxPasses);

}  // namespace GradeMatch
