#include "Platform/Log.h"
#include "Platform/Vision/OpenCv/VisionCv.h"

#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace VisionCv {

namespace {

const QString kComponent = QStringLiteral("FaceDetector");

// Pictures are searched at most this many pixels on their shorter side: a
// face of a twentieth of the height (the smallest the measures count) is
// then still 24 pixels tall, above the cascades' 20-pixel window.
constexpr int kSearchShorterSide = 480;
// Hits of the two cascades are one face when their intersection covers at
// least this share of the smaller box.
constexpr double kSameFace = 0.3;
// Neighbouring hits a face needs before it counts; the profile cascade
// fires more readily on texture, so it needs more.
constexpr int kFrontalNeighbours = 5;
constexpr int kProfileNeighbours = 6;

void logOnce(const QString& path, const QString& what) { Log::lineOnce(kComponent, path, what); }

// False (logged once) when the file is missing or OpenCV refuses it.
bool load(cv::CascadeClassifier& cascade, const QString& path) {
  if (!QFileInfo(path).isFile()) {
    logOnce(path, QStringLiteral("no face cascade at %1; faces are not detected").arg(path));
    return false;
  }
  try {
    if (cascade.load(path.toStdString()) && !cascade.empty()) return true;
  } catch (const std::exception& error) {
    logOnce(path, QStringLiteral("the face cascade %1 did not load: %2")
                      .arg(path, QString::fromUtf8(error.what())));
    return false;
  }
  logOnce(path, QStringLiteral("the face cascade %1 did not load").arg(path));
  return false;
}

bool sameFace(const cv::Rect& a, const cv::Rect& b) {
  const double overlap = double((a & b).area());
  const double smaller = double(std::min(a.area(), b.area()));
  return smaller > 0 && overlap >= kSameFace * smaller;
}

// Profile hits that overlap one another become their union.
std::vector<cv::Rect> unite(std::vector<cv::Rect> boxes) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < boxes.size() && !merged; ++i)
      for (size_t j = i + 1; j < boxes.size() && !merged; ++j)
        if (sameFace(boxes[i], boxes[j])) {
          boxes[i] |= boxes[j];
          boxes.erase(boxes.begin() + std::ptrdiff_t(j));
          merged = true;
        }
  }
  return boxes;
}

}  // namespace

struct FaceDetector::Cascades {
  cv::CascadeClassifier frontal;
  cv::CascadeClassifier profile;
  bool frontalReady = false;
  bool profileReady = false;
};

FaceDetector::FaceDetector(const QString& folder) : cascades_(std::make_unique<Cascades>()) {
  const QString root = folder.isEmpty() ? cascadeFolder() : folder;
  cascades_->frontalReady =
      load(cascades_->frontal, root + QLatin1Char('/') + QLatin1String(kFrontalCascade));
  if (cascades_->frontalReady)
    cascades_->profileReady =
        load(cascades_->profile, root + QLatin1Char('/') + QLatin1String(kProfileCascade));
}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::isReady() const { return cascades_->frontalReady; }

QList<QRectF> FaceDetector::detect(const QImage& image, double smallest,
                                   bool profilesWhenNoFrontal) {
  QList<QRectF> faces;
  if (!cascades_->frontalReady || image.isNull() || image.width() < 24 || image.height() < 24)
    return faces;
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull()) return faces;
  try {
    const cv::Mat whole(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                        size_t(grey.bytesPerLine()));
    cv::Mat picture;
    const int shorter = std::min(grey.width(), grey.height());
    if (shorter > kSearchShorterSide) {
      const double scale = double(kSearchShorterSide) / double(shorter);
      cv::resize(whole, picture, cv::Size(), scale, scale, cv::INTER_AREA);
    } else {
      picture = whole.clone();
    }
    cv::equalizeHist(picture, picture);
    const int least =
        smallest > 0 ? int(std::ceil(smallest * std::min(picture.cols, picture.rows))) : 0;
    const cv::Size minSize(least, least);

    std::vector<cv::Rect> frontal;
    cascades_->frontal.detectMultiScale(picture, frontal, 1.1, kFrontalNeighbours,
                                        cv::CASCADE_SCALE_IMAGE, minSize);

    std::vector<cv::Rect> profile;
    if (cascades_->profileReady && !(profilesWhenNoFrontal && !frontal.empty())) {
      cascades_->profile.detectMultiScale(picture, profile, 1.1, kProfileNeighbours,
                                          cv::CASCADE_SCALE_IMAGE, minSize);
      // The profile cascade knows faces turned one way; the mirror image
      // finds those turned the other.
      cv::Mat mirrored;
      cv::flip(picture, mirrored, 1);
      std::vector<cv::Rect> turned;
      cascades_->profile.detectMultiScale(mirrored, turned, 1.1, kProfileNeighbours,
                                          cv::CASCADE_SCALE_IMAGE, minSize);
      for (cv::Rect r : turned) {
        r.x = picture.cols - r.x - r.width;
        profile.push_back(r);
      }
      profile = unite(std::move(profile));
    }

    std::vector<cv::Rect> boxes = frontal;
    for (const cv::Rect& p : profile) {
      const bool known = std::any_of(frontal.begin(), frontal.end(),
                                     [&](const cv::Rect& f) { return sameFace(f, p); });
      if (!known) boxes.push_back(p);
    }
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    const double w = picture.cols, h = picture.rows;
    for (const cv::Rect& r : boxes)
      faces.append(QRectF(r.x / w, r.y / h, r.width / w, r.height / h));
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("detect"),
            QStringLiteral("face detection failed: %1").arg(QString::fromUtf8(error.what())));
    faces.clear();
  }
  return faces;
}

FaceDetector& FaceDetector::forThisThread() {
  thread_local FaceDetector detector;
  return detector;
}

}  // namespace VisionCv
