#pragma once
// Scenes of a motion document. A document built as a sequence of scenes has
// one top-level group layer per scene, each with its own child time window
// (`childDurationSec` set and above 0); the group's children play inside
// that window. Groups nested inside other layers are never scenes.
// These functions read the MotionSpec they are given and change nothing.

#include "Engine/Model/MotionSpec.h"

#include <QList>
#include <QString>

#include <optional>

struct MotionScene {
  int index = 0;  // position of the scene's group among the top-level layers
  // The group's name, or "scene " + (index + 1): the number counts every
  // top-level layer, not only scenes.
  QString name;
  double start = 0;     // seconds from the clip's start, at least 0
  double duration = 0;  // seconds, within what remains of the document

  bool operator==(const MotionScene&) const = default;
};

namespace MotionScenes {

// One scene document and the scene it was cut from.
struct SceneSpec {
  MotionScene scene;
  MotionSpec spec;
};

// The scenes ordered by start; equal starts keep layer order.
QList<MotionScene> scenes(const MotionSpec& spec);

// The last scene (in start order) with start <= t < start + duration; else
// the first scene starting within 1e-6 s of t (a zero-length scene is found
// at its start); else nullopt. `t` is seconds from the clip's start.
std::optional<MotionScene> scene(const MotionSpec& spec, double t);

// One document per scene, in scene order: the scene's duration, the
// background, surface and persistence of `spec`, the group's children as
// layers (timings unchanged, so they play from 0), no camera, and the
// controls whose targets reach into that scene, re-aimed at the children.
// Empty when the document has no scenes.
QList<SceneSpec> splitIntoScenes(const MotionSpec& spec);

// The top-level layers that are not scene groups, in layer order.
QList<MotionLayer> nonSceneLayers(const MotionSpec& spec);

}  // namespace MotionScenes
