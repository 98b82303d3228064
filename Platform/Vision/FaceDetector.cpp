#include "Platform/Vision/FaceDetector.h"

#include "Platform/Vision/VisionModule.h"

// A detector is the vision module's (Platform/Vision/OpenCv); none when the
// module did not open.
struct FaceDetector::Cascades {
  const VisionModule::Runtime* runtime = VisionModule::runtime();
  VisionModule::Faces* faces = nullptr;
  bool owned = false;
  ~Cascades() {
    if (faces && owned) runtime->closeFaces(faces);
  }
};

FaceDetector::FaceDetector(const QString& folder) : cascades_(std::make_unique<Cascades>()) {
  if (!cascades_->runtime) return;
  cascades_->faces = cascades_->runtime->openFaces(folder);
  cascades_->owned = true;
}

FaceDetector::FaceDetector(ThisThread) : cascades_(std::make_unique<Cascades>()) {
  if (cascades_->runtime) cascades_->faces = cascades_->runtime->facesForThisThread();
}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::isReady() const {
  return cascades_->faces && cascades_->runtime->facesReady(cascades_->faces);
}

QList<QRectF> FaceDetector::detect(const QImage& image, double smallest,
                                   bool profilesWhenNoFrontal) {
  if (!cascades_->faces) return {};
  return cascades_->runtime->detectFaces(cascades_->faces, image, smallest, profilesWhenNoFrontal);
}

FaceDetector& FaceDetector::forThisThread() {
  thread_local FaceDetector detector{ThisThread{}};
  return detector;
}

QString FaceDetector::unavailableText() {
  const QString failure = VisionModule::failure();
  if (!failure.isEmpty())
    return QStringLiteral(
               "Faces can't be read: the face detector could not be loaded (%1). Reinstall "
               "qor-video and try again.")
        .arg(failure);
  return QStringLiteral(
             "Faces can't be read: OpenCV's face cascade %1 is not in %2. Install the "
             "opencv-data package (sudo apt install opencv-data) and try again.")
      .arg(QLatin1String(kFrontalCascade), cascadeFolder());
}
