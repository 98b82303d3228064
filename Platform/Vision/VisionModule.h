#pragma once
// Internal to Platform/Vision. Faces and subject mattes run on OpenCV's
// objdetect and dnn modules (with calib3d, features2d, flann and protobuf),
// which live in a module of their own ("libqor-vision.so") opened by the
// first detector, matte or detection rather than linked, so a session that
// never looks for faces or subjects never maps them. The module is found
// beside the program (Platform/Modules).
//
// Thread contract: runtime() and failure() on any thread (opened once); the
// functions keep FaceDetector's and SubjectSegmenter's contracts.

#include "Platform/Vision/SubjectSegmenter.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace VisionModule {

struct Faces;  // the module's, opaque here
struct Run;    // the module's, opaque here

// The program's log (Platform/Log), handed to the module once it opens so
// that the module's lines go where the program's go (a sink included).
struct LogDoors {
  void (*line)(const QString& component, const QString& message) = nullptr;
  void (*lineOnce)(const QString& component, const QString& key, const QString& message) = nullptr;
  void (*outputLine)(const QString& component, const QString& message) = nullptr;
};

// What the module's C entry point ("qorVisionRuntime") gives. None of the
// functions throws.
struct Runtime {
  int version = 0;
  // Called once, before anything else.
  void (*attachLog)(const LogDoors& doors) = nullptr;
  // A detector over the cascades of `folder` (cascadeFolder() when empty);
  // closeFaces() ends it. facesForThisThread() is the calling thread's own,
  // which the module's segmenter uses as well; it is never closed.
  Faces* (*openFaces)(const QString& folder) = nullptr;
  void (*closeFaces)(Faces* faces) = nullptr;
  Faces* (*facesForThisThread)() = nullptr;
  bool (*facesReady)(const Faces* faces) = nullptr;
  QList<QRectF> (*detectFaces)(Faces* faces, const QImage& image, double smallest,
                               bool profilesWhenNoFrontal) = nullptr;

  QImage (*downscaledCopy)(const QImage& image) = nullptr;
  QImage (*segment)(const QImage& image, SubjectSegmenter::Mode mode,
                    std::optional<int> subjectIndex,
                    const std::optional<SubjectSegmenter::LearnedModel>& model) = nullptr;
  SubjectSegmenter::Detection (*detect)(const QImage& image) = nullptr;
  QList<QRectF> (*upperBodyBoxes)(const QImage& image) = nullptr;
  QList<SubjectSegmenter::Salient> (*salientBoxes)(const QImage& image) = nullptr;

  Run* (*startRun)(SubjectSegmenter::Mode mode, std::optional<int> subjectIndex,
                   std::optional<SubjectSegmenter::LearnedModel> model) = nullptr;
  void (*endRun)(Run* run) = nullptr;
  std::function<QImage()> (*nextInRun)(Run* run, const QImage& image) = nullptr;
  int (*looks)(const Run* run) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorVisionRuntime";
inline constexpr const char* kFileName = "libqor-vision.so";

// The module's runtime, opened on the first call; null when it is missing,
// does not open or is of another build (logged once).
const Runtime* runtime();

// Why runtime() is null: the module's path and the reason; empty when it
// opened (opens it when not yet open).
QString failure();

}  // namespace VisionModule
