#pragma once
// Web layers baked into movies: the bake job of a layer, its key (which
// names the movie "<key>.mov" in the "web-motion" data folder), the clock
// script every baked document runs under, and the request to bake.
//
// The page never sees real time: the clock script replaces Date.now,
// performance.now and the schedulers, and the bake moves the clock with
// window.__qorSeek(t, frame), so every frame is reproducible.
//
// The bake itself (render loop and scheduling) is WebBake; the page, the
// writer and the errors are WebPage, BakeWriter and BakeError.
//
// Thread contract: every function here runs on any thread.

#include "Engine/Model/MotionLayer.h"

#include <QSize>
#include <QString>

namespace WebMotionBaker {

struct Job {
  QString html;    // the layer's document, or empty
  int width = 16;  // the canvas, at least 16, odd sides rounded up to even
  int height = 16;
  double fps = 30;        // `webFps` or 30, held to 12…60
  double duration = 0.2;  // `webDurationSec` or the clip's, at least 0.2

  Job() = default;
  Job(const MotionLayer& layer, QSize canvas, double clipDuration);

  // Lower-case hex of the first 12 bytes of the SHA-256 of the UTF-8 of
  // html + "|" + width + "x" + height + "@" + fps + "|" + duration, the
  // doubles in their shortest exact form with ".0" for whole numbers
  // ("X|1920x1080@30.0|4.5").
  QString key() const;
  // ceil(fps × duration), at least 1 (a product within 1e-9 above a whole
  // number counts as that number).
  int durationInFrames() const;

  bool operator==(const Job&) const = default;
};

// The canvas a web layer is baked at when it is drawn into `drawn`: a
// picture smaller than the project's render size of the same shape (the
// live preview, a 720p export) takes that render size, so the page lays
// out in the same CSS pixels as it does at full size, the drawing is
// scaled down, and the element boxes read from a bake match what is drawn.
// Any other canvas is kept.
QSize bakeCanvas(QSize drawn);

// A double in the shortest form that reads back as the same double, with
// ".0" for whole numbers: 30 → "30.0", 4.5 → "4.5", 0.1 → "0.1".
QString shortestNumber(double value);

// The folder of baked movies, made when missing (a failure is not reported
// here: writing into it fails later).
QString directory();
// directory() + "/" + key + ".mov".
QString moviePath(const Job& job);

// The clock script injected into every document before its own scripts:
// window.qor, window.__qorSeek(t, frame), window.__qorReady(), the frozen
// time sources and the one callback queue that runs only when the bake
// seeks.
QString runtimeScript(const Job& job);

}  // namespace WebMotionBaker
