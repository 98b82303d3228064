#include "Agent/Executor/Tools/Support/StoreEdits.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Effects/GradeInput.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/Text/Characters.h"

#include <algorithm>

namespace StoreEdits {

namespace {

// Runs `change` once on a copy; commits the copy only when it differs and
// the call was not abandoned.
bool applyIfChanged(const EditTools::Edit& edit, ProjectStore& store,
                    const ProjectStore::Change& change) {
  return edit.apply(store, change) == EditTools::Edit::Outcome::changed;
}

bool named(const QString& text, const QUuid& id) { return ToolInput::matchesIdText(text, id); }

const QString kAll = QStringLiteral("all");

void restyleLayer(const Services& with, const QJsonObject& input, double canvasHeight,
                  MotionClip& clip, MotionLayer& layer) {
  if (const auto content = ToolInput::text(input, QStringLiteral("content"));
      content && !content->isEmpty()) {
    layer.text = *content;
    clip.name = Characters::first(*content, 24);
    clip.prompt = *content;
  }
  if (const auto color = ToolInput::text(input, QStringLiteral("color"))) layer.colorHex = *color;
  if (const auto size = ToolInput::number(input, QStringLiteral("fontSize")))
    layer.sizeRel = std::clamp(*size / canvasHeight, 0.01, 0.5);
  if (const auto x = ToolInput::number(input, QStringLiteral("x")))
    layer.x = std::clamp(*x, 0.0, 1.0);
  if (const auto y = ToolInput::number(input, QStringLiteral("y")))
    layer.y = std::clamp(*y, 0.0, 1.0);
  // The style comes after the size, so a style that sets a size wins.
  if (const auto style = ToolInput::text(input, QStringLiteral("style")))
    with.applyTextStyle(*style, layer, canvasHeight);
  with.applyTextProperties(input, layer);
}

}  // namespace

std::optional<std::optional<SubjectMaskMode>> clearingBehindSubject(const QJsonValue& value) {
  const std::optional<std::optional<SubjectMaskMode>> front{std::optional<SubjectMaskMode>{}};
  if (value.isBool()) return value.toBool() ? std::nullopt : front;
  if (!value.isString()) return std::nullopt;
  const QString word = value.toString().trimmed().toLower();
  if (word.isEmpty() || word == u"none" || word == u"off" || word == u"false") return front;
  return std::nullopt;
}

Services leastServices() {
  Services s;
  s.applyGrade = &GradeInput::apply;
  s.applyEffect = &ClipEffectInput::applyEffectInput;
  s.subjectMode = [](const QJsonValue&) -> std::optional<SubjectMaskMode> { return std::nullopt; };
  s.applyTextStyle = [](const QString&, MotionLayer&, double) { return false; };
  s.applyTextProperties = [](const QJsonObject&, MotionLayer&) {};
  s.behindSubjectMode = &clearingBehindSubject;
  return s;
}

Services standardServices(const SubjectMasking::Services& subjects) {
  Services s = leastServices();
  s.applyTextStyle = [](const QString& styleID, MotionLayer& layer, double canvasHeight) {
    const std::optional<TextStyles::Style> style = TextStyles::style(styleID);
    if (!style) return false;
    TextStyles::apply(*style, layer, canvasHeight);
    return true;
  };
  s.applyTextProperties = &TextStyles::applyProperties;
  // A "subjectMode" that is not given stores none (the person matte).
  s.subjectMode = [subjects](const QJsonValue& value) -> std::optional<SubjectMaskMode> {
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return SubjectMasking::subjectMode(subjects, value);
  };
  s.behindSubjectMode = [subjects](const QJsonValue& value) {
    return SubjectMasking::behindSubjectMode(subjects, value);
  };
  return s;
}

bool updateText(const EditTools::Edit& edit, ProjectStore& store, const Services& with,
                const QJsonObject& input, const QStringList& targetIDs,
                const QList<int>& targetIndices) {
  if (ToolInput::boolean(input, QStringLiteral("delete")).value_or(false)) {
    return applyIfChanged(edit, store, [&](ProjectState& s) {
      for (qsizetype i = s.motions.size() - 1; i >= 0; --i) {
        const QUuid id = s.motions.at(i).id;
        if (std::any_of(targetIDs.begin(), targetIDs.end(),
                        [&](const QString& t) { return named(t, id); }))
          s.motions.removeAt(i);
      }
    });
  }
  return applyIfChanged(edit, store, [&](ProjectState& s) {
    const double canvasHeight = s.ratio == CanvasRatio::vertical ? 1920 : 1080;
    for (int index : targetIndices) {
      if (index < 0 || index >= s.motions.size()) continue;
      MotionClip& clip = s.motions[index];
      if (const auto at = ToolInput::number(input, QStringLiteral("atSeconds")))
        clip.timelineStart = std::max(*at, 0.0);
      if (const auto d = ToolInput::number(input, QStringLiteral("durationSeconds")))
        clip.spec.durationSeconds = std::max(*d, 0.2);
      if (input.contains(QStringLiteral("behindSubject"))) {
        if (const auto mode = with.behindSubjectMode(input.value(QStringLiteral("behindSubject"))))
          clip.behindSubject = *mode;
      }
      for (MotionLayer& layer : clip.spec.layers)
        if (layer.kind == MotionLayer::Kind::text)
          restyleLayer(with, input, canvasHeight, clip, layer);
    }
  });
}

bool setBrandKit(const EditTools::Edit& edit, ProjectStore& store, const BrandKit& kit) {
  return edit.commit(store, [&](ProjectState& s) { s.brand = kit; });
}

bool setClipGrade(const EditTools::Edit& edit, ProjectStore& store, const Services& with,
                  const QString& clipID, const QJsonObject& input) {
  bool matched = false;
  applyIfChanged(edit, store, [&](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip& c = s.clips.at(i);
      if (clipID != kAll && !named(clipID, c.id)) continue;
      if (s.lockedVideoTracks.contains(c.track)) continue;
      matched = true;
      GradeSettings grade = c.primaryGrade();
      with.applyGrade(input, grade);
      s.clips[i].setPrimaryGrade(grade);
    }
  });
  return matched;
}

EffectUpdate updateClipEffect(const EditTools::Edit& edit, ProjectStore& store,
                              const Services& with, const QString& clipID, const QString& effectID,
                              const QJsonObject& input) {
  EffectUpdate update;
  applyIfChanged(edit, store, [&](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip& c = s.clips.at(i);
      if (!named(clipID, c.id) || s.lockedVideoTracks.contains(c.track)) continue;
      const auto found = std::find_if(c.effects.begin(), c.effects.end(),
                                      [&](const ClipEffect& e) { return named(effectID, e.id); });
      if (found == c.effects.end()) continue;
      int place = int(found - c.effects.begin());
      ClipEffect effect = *found;
      if (const auto enabled = ToolInput::boolean(input, QStringLiteral("enabled")))
        effect.enabled = *enabled;
      with.applyEffect(input, effect, with.subjectMode);
      QList<ClipEffect>& stack = s.clips[i].effects;
      stack[place] = effect;
      if (const auto to = ToolInput::integer(input, QStringLiteral("index"))) {
        stack.removeAt(place);
        place = int(std::clamp<qint64>(*to, 0, stack.size()));
        stack.insert(place, effect);
      }
      update = {true, place};
    }
  });
  return update;
}

int removeClipEffect(const EditTools::Edit& edit, ProjectStore& store, const QString& clipID,
                     const QString& effectID) {
  int removed = 0;
  applyIfChanged(edit, store, [&](ProjectState& s) {
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip& c = s.clips.at(i);
      if (clipID != kAll && !named(clipID, c.id)) continue;
      if (s.lockedVideoTracks.contains(c.track)) continue;
      if (effectID == kAll) {
        // A clip without stages keeps its base grade: clearing nothing is
        // no change.
        if (c.effects.isEmpty()) continue;
        removed += int(c.effects.size());
        s.clips[i].effects.clear();
        s.clips[i].grade = GradeSettings{};
      } else {
        removed += int(s.clips[i].effects.removeIf(
            [&](const ClipEffect& e) { return named(effectID, e.id); }));
      }
    }
  });
  return removed;
}

bool setStyleProfile(const EditTools::Edit& edit, ProjectStore& store,
                     const std::optional<QString>& profileID) {
  return applyIfChanged(edit, store, [&](ProjectState& s) { s.styleProfileID = profileID; });
}

}  // namespace StoreEdits
