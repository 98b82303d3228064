// "grade_subject": masked grade, blur and vignette stages on one clip or
// every clip, one undo step, then the matte they need.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Picture/SubjectTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/SubjectMaskCache.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <vector>

namespace SubjectMasking {

namespace {

using EditTools::Edit;

ToolResult refused(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

// The grade keys a grade stage is built from.
const QStringList& gradeKeys() {
  static const QStringList keys{"exposure",      "contrast",
                                "saturation",    "temperature",
                                "tint",          "lift",
                                "gamma",         "gain",
                                "shadowsHex",    "shadowsAmount",
                                "midtonesHex",   "midtonesAmount",
                                "highlightsHex", "highlightsAmount",
                                "resetWheels",   "skinProtect",
                                "lutName",       "lutMix",
                                "input"};
  return keys;
}

// At most this many clips are tracked by one call.
constexpr int kMostTracked = 6;

bool hasSource(const VideoClip& clip) {
  return clip.sourceURL.isLocalFile() && QFileInfo(clip.sourceURL.toLocalFile()).isFile();
}

struct Stages {
  QList<ClipEffect> list;
  QJsonArray kinds;
};

Stages buildStages(const QJsonObject& input, const EffectMask& mask, double amount) {
  Stages out;
  const auto add = [&](ClipEffect e, const char* kind) {
    e.enabled = true;
    e.mask = mask;
    e.amount = amount;
    out.list.append(e);
    out.kinds.append(QString::fromLatin1(kind));
  };
  if (std::any_of(gradeKeys().begin(), gradeKeys().end(),
                  [&](const QString& k) { return input.contains(k); }))
    add(ClipEffectInput::buildEffect(ClipEffect::Kind::grade, input), "grade");
  if (const auto r = ToolInput::number(input, QStringLiteral("blurRadius")); r && *r > 0) {
    ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
    blur.blurRadius = std::min(*r, 200.0);
    add(blur, "blur");
  }
  if (const auto v = ToolInput::number(input, QStringLiteral("vignetteAmount")); v && *v > 0) {
    ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
    vignette.vignette = VignetteSettings{std::min(*v, 100.0), 70, 50};
    add(vignette, "vignette");
  }
  return out;
}

bool hasUnmaskedGrade(const VideoClip& clip) {
  return std::any_of(clip.effects.begin(), clip.effects.end(), [](const ClipEffect& e) {
    return e.kind == ClipEffect::Kind::grade && !e.mask;
  });
}

}  // namespace

QCoro::Task<ToolResult> gradeSubject(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  if (!clipID) co_return refused(QStringLiteral("clipId required"));
  const QString target = ToolInput::text(input, QStringLiteral("target"))
                             .value_or(QStringLiteral("subject"))
                             .toLower();
  if (target != u"subject" && target != u"background")
    co_return refused(QStringLiteral("target must be 'subject' or 'background'"));
  const Services with = ToolServices::of(context).subjects;
  const SubjectMaskMode mode = subjectMode(with, input.value(QStringLiteral("subject")));

  EffectMask mask;
  mask.kind = EffectMask::Kind::subject;
  mask.feather =
      std::clamp(ToolInput::number(input, QStringLiteral("feather")).value_or(0.06), 0.0, 1.0);
  mask.inverted = target == u"background";
  const std::optional<qint64> index = ToolInput::integer(input, QStringLiteral("subjectIndex"));
  if (index) mask.subjectIndex = *index;
  mask.subjectMode = mode;
  const std::optional<int> subjectIndex =
      index ? std::optional<int>(int(std::clamp<qint64>(*index, INT_MIN, INT_MAX))) : std::nullopt;
  const double amount =
      std::clamp(ToolInput::number(input, QStringLiteral("amount")).value_or(100.0), 0.0, 100.0);

  const Stages stages = buildStages(input, mask, amount);
  if (stages.list.isEmpty())
    co_return refused(QStringLiteral(
        "Nothing to apply \u2014 pass grade fields (exposure, contrast, saturation, temperature, "
        "tint, lift, gamma, gain, lutName) and/or blurRadius, vignetteAmount"));

  // "all", or one clip's id in either letter case.
  const bool all = *clipID == u"all";
  const std::optional<QUuid> wanted = all ? std::nullopt : ToolInput::parseId(*clipID);
  QJsonArray effectIDs;
  QSet<QUuid> added;
  QList<VideoClip> affected;
  const Edit::Outcome outcome = edit.apply(*context.store, [&](ProjectState& s) {
    effectIDs = {};
    added.clear();
    affected.clear();
    if (!all && !wanted) return;
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip& c = s.clips.at(i);
      if (!all && c.id != *wanted) continue;
      if (s.lockedVideoTracks.contains(c.track)) continue;
      VideoClip& clip = s.clips[i];
      // A clip with stages is drawn from them instead of its primary
      // grade: an unmasked copy keeps its look under the masked ones.
      if (!hasUnmaskedGrade(clip)) {
        ClipEffect base = ClipEffect::make(ClipEffect::Kind::grade);
        base.grade = clip.grade;
        clip.effects.prepend(base);
      }
      for (ClipEffect stage : stages.list) {
        stage.id = QUuid::createUuid();
        clip.effects.append(stage);
        effectIDs.append(uuidText(stage.id));
        added.insert(stage.id);
      }
      affected.append(clip);
    }
  });
  if (outcome == Edit::Outcome::cancelled)
    co_return ToolResult::fromJson(EditTools::stoppedError());
  if (affected.isEmpty())
    co_return refused(QStringLiteral("Clip not found, or its track is locked"));

  QJsonObject result{{"effectIds", effectIDs},
                     {"target", target},
                     {"stages", stages.kinds},
                     {"clipsAffected", affected.size()}};
  // A clip whose footage is offline can get no matte: it is named, never
  // counted as done.
  QStringList failures;
  QList<VideoClip> sourced;
  for (const VideoClip& c : affected) {
    if (hasSource(c))
      sourced.append(c);
    else
      failures.append(c.name + QStringLiteral(": its footage is offline, so it has no matte"));
  }

  QString status;
  if (mode.kind != SubjectMaskMode::Kind::tracked) {
    for (const VideoClip& c : sourced)
      prebakeMattes(with, c, mode, subjectIndex, context.store->state());
    if (sourced.isEmpty())
      status = QStringLiteral("no matte can be made until the footage is relinked");
    else if (affected.size() == 1)
      status = matteStatus(with, sourced.first(), mode, subjectIndex);
    else
      status = QStringLiteral("mattes baking for ") + QString::number(sourced.size()) +
               QStringLiteral(" clips");
  } else {
    const QString prompt = mode.prompt;
    const QList<VideoClip> tracked = sourced.mid(0, kMostTracked);
    const QList<VideoClip> beyond = sourced.mid(kMostTracked);
    announceUpload(with, tracked, prompt);
    // Every run starts before the first is awaited: they run side by side.
    const Services& s = with;
    std::vector<QCoro::Task<TrackOutcome>> runs;
    runs.reserve(size_t(tracked.size()));
    for (const VideoClip& c : tracked)
      runs.push_back(s.track(c.sourceURL, c.sourceStart, c.sourceStart + c.sourceDuration, prompt,
                             0.5, cancel));
    qint64 frames = 0;
    qint64 withSubject = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      const TrackOutcome o = co_await std::move(runs[i]);
      if (o.summary) {
        frames += o.summary->frames;
        withSubject += o.summary->framesWithSubject;
      } else {
        failures.append(tracked.at(qsizetype(i)).name + QStringLiteral(": ") +
                        failureText(o.error));
      }
    }
    if (frames >= 1) {
      const qint64 pct = qRound64(double(withSubject) / double(frames) * 100);
      status = u'"' + prompt + QStringLiteral("\" tracked frame-accurately \u2014 present in ") +
               QString::number(pct) + QStringLiteral("% of frames");
      result.insert("framesWithSubject", withSubject);
      result.insert("frames", frames);
      if (pct < 30)
        status += QStringLiteral(
            ". Low presence: if it should be in the whole shot, track_subject with threshold 0.3 "
            "or different words");
    } else {
      status = QStringLiteral("tracking failed (") +
               (failures.isEmpty() ? QStringLiteral("no frame of the clip could be tracked")
                                   : failures.join(QStringLiteral("; "))) +
               u')';
      if (SubjectMaskCache::isPersonPrompt(prompt)) {
        const Edit::Outcome fell = edit.apply(*context.store, [&](ProjectState& d) {
          for (qsizetype i = 0; i < d.clips.size(); ++i) {
            QList<ClipEffect>& effects = d.clips[i].effects;
            for (ClipEffect& e : effects)
              if (added.contains(e.id) && e.mask) e.mask->subjectMode = SubjectMaskMode::person();
          }
        });
        if (fell == Edit::Outcome::changed) {
          for (const VideoClip& c : sourced)
            prebakeMattes(with, c, SubjectMaskMode::person(), {}, context.store->state());
          status += QStringLiteral(" \u2014 fell back to the on-device person matte, baking now");
        }
      }
    }
    if (!beyond.isEmpty()) {
      QStringList rest;
      for (const VideoClip& c : beyond) rest.append(c.name);
      result.insert("notTracked", QJsonArray::fromStringList(rest));
      status += QStringLiteral(". Not tracked by this call (six clips at most): ") +
                rest.join(QStringLiteral(", ")) +
                QStringLiteral(" \u2014 run track_subject on each");
    }
  }
  if (!failures.isEmpty()) result.insert("failures", QJsonArray::fromStringList(failures));
  // Done only where every affected clip has the footage its matte comes from.
  result.insert("ok", sourced.size() == affected.size());
  result.insert("note", status + QStringLiteral(". Check with capture_frame inside the clip; tune "
                                                "with update_clip_effect (maskFeather, "
                                                "maskInverted, amount) or remove_clip_effect."));
  co_return ToolResult::fromJson(result);
}

}  // namespace SubjectMasking
