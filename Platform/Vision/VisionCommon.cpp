// The parts of the face detector and the subject segmenter that need no
// OpenCV: compiled into the program and into the vision module alike.

#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/SubjectSegmenter.h"

#include <QFileInfo>
#include <QStringList>

QString FaceDetector::cascadeFolder() {
  static const QStringList folders{QStringLiteral("/usr/share/opencv4/haarcascades"),
                                   QStringLiteral("/usr/share/opencv/haarcascades"),
                                   QStringLiteral("/usr/local/share/opencv4/haarcascades")};
  for (const QString& folder : folders)
    if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(kFrontalCascade)).isFile())
      return folder;
  return folders.first();
}

std::optional<QRectF> SubjectSegmenter::bounds(const QImage& mask) {
  if (mask.isNull()) return std::nullopt;
  const int w = mask.width(), h = mask.height();
  const QImage::Format format = mask.format();
  const bool floating =
      format == QImage::Format_RGBA32FPx4 || format == QImage::Format_RGBX32FPx4 ||
      format == QImage::Format_RGBA32FPx4_Premultiplied || format == QImage::Format_RGBA16FPx4 ||
      format == QImage::Format_RGBX16FPx4 || format == QImage::Format_RGBA16FPx4_Premultiplied;
  QImage read;
  if (floating)
    read = mask.convertToFormat(QImage::Format_RGBA32FPx4);
  else if (format == QImage::Format_Grayscale8 || format == QImage::Format_Alpha8)
    read = mask;
  else
    read = mask.convertToFormat(QImage::Format_Grayscale8);
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; y += 2) {
    const uchar* line = read.constScanLine(y);
    for (int x = 0; x < w; x += 2) {
      const bool set =
          floating ? reinterpret_cast<const float*>(line)[size_t(x) * 4] > 0.5f : line[x] >= 128;
      if (!set) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return QRectF(double(left) / w, double(top) / h, double(right - left + 1) / w,
                double(bottom - top + 1) / h);
}
