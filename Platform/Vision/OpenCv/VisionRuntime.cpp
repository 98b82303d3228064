// The vision module: OpenCV's face detector and subject segmenter behind the
// entry point Platform/Vision/VisionModule.h describes. The program opens
// this library on the first detector, matte or detection.

#include "Platform/Vision/OpenCv/VisionCv.h"
#include "Platform/Vision/OpenCv/VisionLog.h"
#include "Platform/Vision/VisionModule.h"

#include <memory>

namespace VisionModule {
// The module's own types behind the program's opaque ones.
struct Faces {
  std::unique_ptr<VisionCv::FaceDetector> owned;  // none: the thread's own
  VisionCv::FaceDetector* detector = nullptr;
};
struct Run {
  VisionCv::SubjectSegmenter::Run run;
  Run(SubjectSegmenter::Mode mode, std::optional<int> index,
      std::optional<SubjectSegmenter::LearnedModel> model)
      : run(mode, index, std::move(model)) {}
};
}  // namespace VisionModule

namespace {

using VisionModule::Faces;
using VisionModule::Run;
using Cuts = VisionCv::SubjectSegmenter;

Faces* openFaces(const QString& folder) {
  auto detector = std::make_unique<VisionCv::FaceDetector>(folder);
  VisionCv::FaceDetector* const raw = detector.get();
  return new Faces{std::move(detector), raw};
}
void closeFaces(Faces* faces) { delete faces; }

// The thread's detector is the segmenter's own (VisionCv::FaceDetector::
// forThisThread()), seen through a Faces: the cascades load once a thread.
Faces* facesForThisThread() {
  thread_local Faces faces{nullptr, &VisionCv::FaceDetector::forThisThread()};
  return &faces;
}

bool facesReady(const Faces* faces) { return faces->detector->isReady(); }

QList<QRectF> detectFaces(Faces* faces, const QImage& image, double smallest,
                          bool profilesWhenNoFrontal) {
  return faces->detector->detect(image, smallest, profilesWhenNoFrontal);
}

QImage segment(const QImage& image, SubjectSegmenter::Mode mode, std::optional<int> subjectIndex,
               const std::optional<SubjectSegmenter::LearnedModel>& model) {
  return Cuts::segment(image, mode, subjectIndex, model);
}

Run* startRun(SubjectSegmenter::Mode mode, std::optional<int> subjectIndex,
              std::optional<SubjectSegmenter::LearnedModel> model) {
  return new Run(mode, subjectIndex, std::move(model));
}
void endRun(Run* run) { delete run; }
std::function<QImage()> nextInRun(Run* run, const QImage& image) { return run->run.next(image); }
int looks(const Run* run) { return run->run.looks(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const VisionModule::Runtime* qorVisionRuntime() {
  static const VisionModule::Runtime runtime{VisionModule::kVersion,
                                             &VisionLog::attach,
                                             &openFaces,
                                             &closeFaces,
                                             &facesForThisThread,
                                             &facesReady,
                                             &detectFaces,
                                             &Cuts::downscaledCopy,
                                             &segment,
                                             &Cuts::detect,
                                             &Cuts::upperBodyBoxes,
                                             &Cuts::salientBoxes,
                                             &startRun,
                                             &endRun,
                                             &nextInRun,
                                             &looks};
  return &runtime;
}
