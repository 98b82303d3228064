#pragma once
// The coarse estimates the motion lint and meter share: which ramps bring a
// layer in or take it away, how far a spring still is from its target when
// its ramp ends, where a layer roughly sits on the canvas, when it rests,
// when it first arrives and when its arrival is over, and three tests that
// recognise software interfaces by words or by shapes.
//
// Estimates, not rendering: text width comes from a character count
// (0.55 of the type size per character plus tracking), images and videos
// are taken as 16:9, groups have no box. Times are seconds on the layer's
// clock; `duration` is the length of its scope in seconds. Pure; safe on
// any thread.

#include "Engine/Model/MotionSpec.h"

#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>

namespace MotionLint {

// Properties whose fall toward zero takes a layer away.
bool isVisibilityProperty(MotionAnimation::Property property);

// Software interface words, lower case, in their fixed order (40 entries).
const QStringList& softwareVocabulary();

// A ramp that brings its layer in: a visibility ramp growing from 0.05 or
// less, a scale growing from 0.9 or less or settling early from larger, a
// blur coming into focus. Looping ramps count; callers that must skip them
// say so.
bool isEntrance(const MotionAnimation& ramp);
// A ramp that takes its layer away within a scope of `duration` seconds: a
// visibility ramp falling to 0.05 or less, a blur growing by more than 8, an
// x or y move of more than 0.2 starting in the last 40 %. Never a loop.
bool isExit(const MotionAnimation& ramp, double duration);

// The largest distance from 1 of the ramp's spring over the last tenth of
// its window (21 samples from 0.9 to 1.0).
double springResidual(const MotionAnimation& ramp);

// The layer's approximate box at `t` in canvas pixels (origin top-left,
// y down); nullopt for groups, empty texts and paths without points.
std::optional<QRectF> estimatedBounds(const MotionLayer& layer, double t, const QSizeF& canvas);

// Midway between the end of arriving and the start of leaving (the end of
// arriving itself when leaving starts first), within 0…`duration`.
double restTime(const MotionLayer& layer, double duration);

// The earliest start of an entrance ramp, else of the first text unit, the
// delivery or the letter stagger; nullopt when the layer never enters.
std::optional<double> firstEntranceStart(const MotionLayer& layer);

// When everything the layer brings in has arrived (entrances, text units,
// delivery, letters, counter, children), at most `duration`; nullopt when
// nothing arrives.
std::optional<double> arrivalEnd(const MotionLayer& layer, double duration);

// The vocabulary entries found as whole words (plural "s" allowed) in
// `description`, in vocabulary order.
QStringList softwareWords(const QString& description);

// No web layer anywhere, and some rect or circle that is not a mask source.
bool drawsUIWithPrimitives(const MotionSpec& spec);
// No web layer anywhere, more than 3 rects that are not mask sources and
// more than 1 text below the readable size 0.035.
bool looksLikeUIInRects(const MotionSpec& spec);

}  // namespace MotionLint
