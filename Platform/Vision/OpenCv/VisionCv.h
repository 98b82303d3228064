#pragma once
// Internal to the vision module ("libqor-vision.so"): the face detector and
// the subject segmenter as OpenCV runs them. Platform/Vision/FaceDetector.h
// and Platform/Vision/SubjectSegmenter.h state what they do; the classes of
// those headers reach these through the module's entry point
// (Platform/Vision/VisionModule.h). The value types are the program's own.
//
// Thread contract: as the program's classes state.

#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace VisionCv {

class FaceDetector {
 public:
  explicit FaceDetector(const QString& folder = QString());
  ~FaceDetector();
  FaceDetector(const FaceDetector&) = delete;
  FaceDetector& operator=(const FaceDetector&) = delete;

  QList<QRectF> detect(const QImage& image, double smallest = 0,
                       bool profilesWhenNoFrontal = false);
  bool isReady() const;
  static FaceDetector& forThisThread();
  static QString cascadeFolder() { return ::FaceDetector::cascadeFolder(); }

  static constexpr const char* kFrontalCascade = ::FaceDetector::kFrontalCascade;
  static constexpr const char* kProfileCascade = ::FaceDetector::kProfileCascade;

 private:
  struct Cascades;
  std::unique_ptr<Cascades> cascades_;
};

class SubjectSegmenter {
 public:
  using Mode = ::SubjectSegmenter::Mode;
  using Subject = ::SubjectSegmenter::Subject;
  using Detection = ::SubjectSegmenter::Detection;
  using LearnedModel = ::SubjectSegmenter::LearnedModel;
  using Salient = ::SubjectSegmenter::Salient;

  static QImage downscaledCopy(const QImage& image);
  static QImage segment(const QImage& image, Mode mode, std::optional<int> subjectIndex,
                        const std::optional<LearnedModel>& model = std::nullopt);
  static Detection detect(const QImage& image);
  static std::optional<QRectF> bounds(const QImage& mask) {
    return ::SubjectSegmenter::bounds(mask);
  }
  static QList<QRectF> upperBodyBoxes(const QImage& image);
  static QList<Salient> salientBoxes(const QImage& image);

  class Run {
   public:
    explicit Run(Mode mode, std::optional<int> subjectIndex = std::nullopt,
                 std::optional<LearnedModel> model = std::nullopt);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    std::function<QImage()> next(const QImage& image);
    int looks() const;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };
};

}  // namespace VisionCv
