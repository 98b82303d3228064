#pragma once
// Web layers baked into movies: the bake job of a layer, its key (which
// names the movie "<key>.mov" in the "web-motion" data folder) and the
// request to bake it.
//
// This build has no baker yet: requestBake() does nothing, so a web layer
// stays without a movie and draws nothing. The job, its key and the folder
// are the real ones, so a movie baked later under that name is found.
//
// Thread contract: every function here runs on any thread.

#include "Engine/Motion/MotionLayer.h"

#include <QSize>
#include <QString>

namespace WebMotionBaker {

struct Job {
  QString html;    // the layer's document, or empty
  int width = 16;  // the canvas rounded half away from zero, at least 16
  int height = 16;
  double fps = 30;        // `webFps` or 30, held to 12…60
  double duration = 0.2;  // `webDurationSec` or the clip's, at least 0.2

  Job(const MotionLayer& layer, QSize canvas, double clipDuration);

  // Lowercase hex of the first 12 bytes of the SHA-256 of
  // html + "|" + width + "x" + height + "@" + fps + "|" + duration (numbers
  // with three decimals).
  QString key() const;
};

// The folder of baked movies, made when missing.
QString directory();
// directory() + "/" + key + ".mov".
QString moviePath(const Job& job);

// Asks for the layer's movie to be baked; returns at once. Nothing is baked
// in this build.
void requestBake(const MotionLayer& layer, QSize canvas, double clipDuration);

}  // namespace WebMotionBaker
