#pragma once
// Which inspector the inspector column shows for a selection. The first
// rule that applies wins:
//  1. two or more text clips and nothing else: the text inspector, the
//     first of them (document order) as representative, all as targets;
//  2. exactly one linked video and audio pair (two ids, one video clip and
//     one audio clip among them, the same link id set on both): the video
//     clip inspector for its video clip;
//  3. any other selection of two or more ids: the multi-selection inspector;
//  4. otherwise the primary clip: a video clip, a motion clip (the text
//     inspector for a text clip, else the motion inspector), an audio clip,
//     or nothing.
// Ids that name nothing still count in the selection's size. Pure.

#include "Engine/Model/ProjectState.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace InspectorRouting {

enum class Kind { none, text, motion, video, audio, multi };

struct Route {
  Kind kind = Kind::none;
  std::optional<VideoClip> video;
  std::optional<AudioClip> audio;
  std::optional<MotionClip> motion;  // the text inspector's representative too
  QSet<QUuid> targetIDs;             // the text inspector's clips
  // Text inspectors start afresh when this changes; empty for the others,
  // which keep their view when the clip changes under the same rule.
  QString identity;
};

// A motion clip whose spec has top-level layers, all of kind text.
bool isTextClip(const MotionClip& clip);
// The text clips among `selected`, in document order.
QList<MotionClip> selectedTextClips(const QSet<QUuid>& selected, const ProjectState& state);
// The video clip of a selection that is exactly one linked pair.
std::optional<VideoClip> linkedPairVideoClip(const QSet<QUuid>& selected,
                                             const ProjectState& state);

Route route(const QSet<QUuid>& selected, const std::optional<QUuid>& primary,
            const ProjectState& state);

}  // namespace InspectorRouting
