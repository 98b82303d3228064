#include "Engine/Color/GradeMatch.h"

#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/OwnedStages.h"
#include "Engine/Subject/SubjectMaskCache.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace GradeMatch {

namespace {

constexpr int kMostRecords = 15;
constexpr double kWorseBy = 0.3;

double r3(double x) { return std::round(x * 1000) / 1000 + 0.0; }

QString whole(double x) {
  return QString::number(qint64(std::trunc(std::clamp(std::isnan(x) ? 0.0 : x, -1e15, 1e15))));
}

QString shortId(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().left(8); }

void window(double& value, double base, double half) {
  value = std::clamp(value, base - half, base + half);
}

void windowWheel(ColorWheels::Wheel& wheel, const ColorWheels::Wheel& base, double half) {
  for (size_t i = 0; i < wheel.size(); ++i) window(wheel[i], base[i], half);
}

struct Kept {
  GradeSettings grade;
  double score = 0;
};

// Starts the person mattes of `clip`'s whole source range unless they
// cover more than 98 % of it already; returns at once.
void bakeSkinMattes(const VideoClip& clip,
                    const std::function<std::function<void(double)>(const VideoClip&)>& report) {
  SubjectMaskCache& cache = SubjectMaskCache::shared();
  const double from = clip.sourceStart;
  const double to = clip.sourceStart + clip.sourceDuration;
  const SubjectMaskMode person = SubjectMaskMode::person();
  if (cache.coverage(clip.sourceURL, from, to, person) > SubjectMaskCache::kBaked) return;
  cache.prebake(clip.sourceURL, from, to, person, std::nullopt, SubjectMaskCache::Priority::utility,
                report ? report(clip) : nullptr);
}

// The run's working state, by clip id.
struct Run {
  Plan plan;
  Reader read;
  Writer writer;
  QHash<QUuid, GradeSettings> base;
  QHash<QUuid, Kept> kept;
  QHash<QUuid, double> damping;
  Outcome out;

  ColorRead goal(const QUuid& clip, const ColorRead& current) {
    if (plan.target) return *plan.target;
    if (const auto it = out.chosenLook.constFind(clip); it != out.chosenLook.constEnd())
      return plan.lookTargets.at(*it);
    int best = 0;
    double nearest = lookDistance(current, plan.looks.first().read);
    for (int i = 1; i < plan.looks.size(); ++i) {
      const double d = lookDistance(current, plan.looks.at(i).read);
      if (d < nearest) {
        nearest = d;
        best = i;
      }
    }
    out.chosenLook.insert(clip, best);
    return plan.lookTargets.at(best);
  }

  std::optional<TextureRead> texture(const QUuid& clip) const {
    if (plan.target) return plan.targetTexture;
    const auto it = out.chosenLook.constFind(clip);
    if (it == out.chosenLook.constEnd()) return std::nullopt;
    return plan.looks.at(*it).texture;
  }

  // One change through the writer; false ends the run.
  bool write(const std::function<void(ProjectState&)>& change) {
    if (out.stopped) return false;
    if (!writer.write(change)) out.stopped = true;
    return !out.stopped;
  }

  // Sets the clip's primary grade, when the clip is still there.
  bool setGrade(const QUuid& clip, const std::function<void(GradeSettings&)>& edit) {
    return write([&](ProjectState& s) {
      for (qsizetype i = 0; i < s.clips.size(); ++i) {
        if (s.clips.at(i).id != clip) continue;
        GradeSettings g = s.clips.at(i).primaryGrade();
        edit(g);
        s.clips[i].setPrimaryGrade(g);
        return;
      }
    });
  }

  GradeSettings liveGrade(const VideoClip& clip) const {
    const ProjectState s = writer.state();
    for (const VideoClip& c : s.clips)
      if (c.id == clip.id) return c.primaryGrade();
    return clip.primaryGrade();
  }

  QJsonObject clipRecord(const VideoClip& clip, const ColorRead& r, double score) const {
    QJsonObject record{
        {"clip", shortId(clip.id)},
        {"name", clip.name},
        {"median", r.median},
        {"warmth", r.warmth},
        {"sat", r.saturation},
        {"shadows", r.shadows.name},
        {"highlights", r.highlights.name},
        {"skin", r.skin ? QJsonValue(r.skin->offset) : QJsonValue(QJsonValue::Null)},
        {"score", r3(score)},
    };
    if (!plan.target)
      if (const auto it = out.chosenLook.constFind(clip.id); it != out.chosenLook.constEnd())
        record.insert("matchedLook", plan.looks.at(*it).name);
    return record;
  }

  void stage(const VideoClip& clip, ClipEffect effect, const QUuid& id) {
    write([&](ProjectState& s) { OwnedStages::upsertOwnedStage(s, effect, id, clip.id); });
  }

  void finish(const VideoClip& clip, const ColorRead& r) {
    const ColorRead g = goal(clip.id, r);
    const ColorRead::Seam seam = r.seam(g);
    if (out.seamRecords.size() < kMostRecords)
      out.seamRecords.append(QJsonObject{{"clip", shortId(clip.id)},
                                         {"name", clip.name},
                                         {"deltaE", seam.deltaE},
                                         {"toneGap", seam.toneGap},
                                         {"hueOverlap", seam.hueOverlap}});
    out.worstDeltaE = std::max(out.worstDeltaE, seam.deltaE);
    if (plan.matchCurve)
      if (const auto points = r.toneCurve(g, 0.4)) {
        ClipEffect curve = ClipEffect::make(ClipEffect::Kind::curves);
        curve.curves = CurveSet{*points, {}, {}, {}};
        stage(clip, curve, OwnedStages::matchedCurveID(clip.id));
        ++out.toneCurvesFitted;
      }
    if (plan.matchHues)
      if (const QList<HueShift> shifts = r.hueShifts(g, 0.8); !shifts.isEmpty()) {
        ClipEffect hue = ClipEffect::make(ClipEffect::Kind::hueShift);
        hue.hueShifts = shifts;
        stage(clip, hue, OwnedStages::ownedStageID(clip.id, OwnedStages::kHueTag));
        ++out.hueShiftsFitted;
      }
    if (plan.matchTexture)
      if (const auto tex = texture(clip.id))
        for (const ClipEffect& e : tex->effects()) {
          const bool texture =
              e.kind == ClipEffect::Kind::grain || e.kind == ClipEffect::Kind::glow ||
              e.kind == ClipEffect::Kind::halation || e.kind == ClipEffect::Kind::vignette;
          if (!texture) continue;
          stage(clip, e, OwnedStages::ownedStageID(clip.id, *OwnedStages::tagOf(e.kind)));
          ++out.textureStages[clipEffectKindRawValue(e.kind)];
        }
  }
};

}  // namespace

double score(const ColorRead& read, const ColorRead& goal) {
  const ColorRead::Seam s = read.seam(goal);
  return s.deltaE + 4 * (1 - s.hueOverlap) + s.toneGap / 8;
}

void bound(GradeSettings& g, const GradeSettings& base, double balanceCap) {
  window(g.exposure, base.exposure, 0.7);
  window(g.contrast, base.contrast, 25);
  window(g.saturation, base.saturation, 40);
  window(g.temperature, base.temperature, balanceCap < 100 ? 30 : 45);
  window(g.tint, base.tint, 20);
  window(g.lift, base.lift, 15);
  window(g.gain, base.gain, 25);
  windowWheel(g.wheels.shadows, base.wheels.shadows, 40);
  windowWheel(g.wheels.midtones, base.wheels.midtones, 30);
  windowWheel(g.wheels.highlights, base.wheels.highlights, 40);
}

double lookDistance(const ColorRead& clip, const ColorRead& look) {
  const double tone = std::log2(std::max(clip.median, 1.5) / std::max(look.median, 1.5)) / 0.9;
  const double sat = (clip.saturation - look.saturation) / 18;
  const double warm = (clip.warmth - look.warmth) / 22;
  return std::sqrt(tone * tone + sat * sat + warm * warm);
}

ColorRead sanitized(ColorRead r, const QString& label, QStringList& warnings) {
  QStringList found;
  if (r.clippedHighPct > 4 || r.whitePoint > 98.5) {
    found << label + QStringLiteral(" has ") + whole(r.clippedHighPct) +
                 QStringLiteral("% clipped highlights; whites are held to 96 instead of copied.");
    r.whitePoint = std::min(96.0, r.whitePoint);
    r.median = std::min(70.0, r.median);
    if (r.percentiles.size() == 7)
      for (double& p : r.percentiles) p = std::min(96.0, p);
  }
  if (r.clippedLowPct > 4) {
    found << label + QStringLiteral(" has ") + whole(r.clippedLowPct) +
                 QStringLiteral("% crushed blacks; blacks are placed at 2 instead of copied.");
    r.blackPoint = std::max(2.0, r.blackPoint);
  }
  if (r.median > 70) {
    found << label + QStringLiteral(" is very high key (median ") + whole(r.median) +
                 QStringLiteral("); median target capped at 70.");
    r.median = 70;
  } else if (r.median < 15) {
    found << label + QStringLiteral(" is very dark (median ") + whole(r.median) +
                 QStringLiteral("); median target floored at 15.");
    r.median = 15;
  }
  for (const QString& w : found)
    if (!warnings.contains(w)) warnings.append(w);
  return r;
}

int passesFrom(std::optional<double> maxPasses) {
  if (!maxPasses || std::isnan(*maxPasses)) return 3;
  return int(std::clamp(std::trunc(*maxPasses), 1.0, 4.0));
}

QCoro::Task<Outcome> run(Plan plan, Reader read, Writer writer) {
  Run r{std::move(plan), std::move(read), std::move(writer), {}, {}, {}, {}};
  const QList<VideoClip>& clips = r.plan.clips;
  for (const VideoClip& c : clips) {
    r.base.insert(c.id, r.liveGrade(c));
    r.damping.insert(c.id, 1.0);
  }
  QList<QUuid> shielded;
  for (int pass = 1;; ++pass) {
    r.out.passesRun = pass;
    const QHash<QUuid, ColorRead> reads = co_await r.read(clips);
    if (!reads.isEmpty()) r.out.anyRead = true;
    const double passDamping = pass == 1 ? 0.85 : 0.7;
    bool settled = true;
    r.out.clipRecords.clear();
    for (const VideoClip& clip : clips) {
      if (r.out.stopped) co_return r.out;
      const auto found = reads.constFind(clip.id);
      if (found == reads.constEnd()) continue;
      const ColorRead& now = found.value();
      const ColorRead g = r.goal(clip.id, now);
      const GradeSettings live = r.liveGrade(clip);
      const double s = score(now, g);
      if (const auto kept = r.kept.constFind(clip.id);
          kept != r.kept.constEnd() && s > kept->score + kWorseBy) {
        const GradeSettings back = kept->grade;
        r.setGrade(clip.id, [&](GradeSettings& grade) { grade = back; });
        r.damping[clip.id] /= 2;
        settled = false;
        continue;
      }
      r.kept.insert(clip.id, {live, s});
      const ColorRead::Moves moves =
          now.moves(g, r.damping.value(clip.id) * passDamping, r.plan.matchCast);
      const bool skin = now.skin && now.skin->coverage > 3;
      const bool shield = pass == 1 && skin && live.skinProtect < r.plan.skinProtect;
      const GradeSettings base = r.base.value(clip.id);
      // A settled clip gets no correction (its moves would only make it
      // drift); only the skin shield of the first pass is still written.
      if (!moves.isSettled()) {
        r.setGrade(clip.id, [&](GradeSettings& grade) {
          moves.apply(grade);
          bound(grade, base, moves.balanceCap);
          if (pass == 1 && skin)
            grade.skinProtect = std::max(grade.skinProtect, r.plan.skinProtect);
        });
      } else if (shield) {
        r.setGrade(clip.id, [&](GradeSettings& grade) {
          grade.skinProtect = std::max(grade.skinProtect, r.plan.skinProtect);
        });
      }
      if (pass == 1 && skin && r.plan.skinProtect > 0) shielded.append(clip.id);
      settled = settled && moves.isSettled();
      if (r.out.clipRecords.size() < kMostRecords)
        r.out.clipRecords.append(r.clipRecord(clip, now, s));
    }
    if (r.out.stopped) co_return r.out;
    if (settled || pass >= r.plan.passes) break;
  }

  // The final guard: a clip that ended clearly worse goes back.
  {
    const QHash<QUuid, ColorRead> reads = co_await r.read(clips);
    for (const VideoClip& clip : clips) {
      const auto found = reads.constFind(clip.id);
      const auto kept = r.kept.constFind(clip.id);
      if (found == reads.constEnd() || kept == r.kept.constEnd()) continue;
      if (score(found.value(), r.goal(clip.id, found.value())) > kept->score + kWorseBy) {
        const GradeSettings back = kept->grade;
        r.setGrade(clip.id, [&](GradeSettings& grade) { grade = back; });
      }
    }
  }
  if (r.out.stopped) co_return r.out;

  const QHash<QUuid, ColorRead> reads = co_await r.read(clips);
  if (!reads.isEmpty()) r.out.anyRead = true;
  r.out.worstDeltaE = 0;
  for (const VideoClip& clip : clips) {
    const auto found = reads.constFind(clip.id);
    if (found == reads.constEnd()) continue;
    r.finish(clip, found.value());
    if (r.out.stopped) break;
  }
  if (r.out.stopped) co_return r.out;
  for (const QUuid& id : shielded) {
    const auto clip = std::find_if(clips.cbegin(), clips.cend(),
                                   [&id](const VideoClip& c) { return c.id == id; });
    if (clip != clips.cend()) bakeSkinMattes(*clip, r.writer.matteReport);
  }
  co_return r.out;
}

}  // namespace GradeMatch
