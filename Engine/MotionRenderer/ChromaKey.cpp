#include "Engine/MotionRenderer/ChromaKey.h"

#include "Platform/Image/FloatImage.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <mutex>

namespace ChromaKey {
namespace {

constexpr float kInner = 0.14f;  // fully keyed within this distance
constexpr float kEdge = 0.18f;   // then a soft edge this wide

struct Store {
  std::mutex lock;
  QHash<QString, std::shared_ptr<const Cube>> cubes;
  int emptied = 0;
};

// Never destroyed: render threads may key while the process ends.
Store& store() {
  static auto* s = new Store;
  return *s;
}

// The shortest decimal text that reads back as `v`, always with a decimal
// point or an exponent ("1.0", "0.5019607843137255").
QString shortest(double v) {
  QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
  if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") &&
      !text.contains(u"nan"))
    text += QStringLiteral(".0");
  return text;
}

std::shared_ptr<const Cube> cubeFor(const QColor& key) {
  const QString text = keyText(key);
  Store& s = store();
  {
    std::lock_guard g(s.lock);
    if (auto found = s.cubes.constFind(text); found != s.cubes.constEnd()) return *found;
  }
  std::shared_ptr<const Cube> cube =
      makeCube(key.red() / 255.0, key.green() / 255.0, key.blue() / 255.0);
  std::lock_guard g(s.lock);
  if (s.cubes.size() > 8) {
    s.cubes.clear();
    ++s.emptied;
  }
  s.cubes.insert(text, cube);
  return cube;
}

}  // namespace

std::shared_ptr<const Cube> makeCube(double red, double green, double blue) {
  auto cube = std::make_shared<Cube>();
  cube->reserve(size_t(kCubeSize) * kCubeSize * kCubeSize * 4);
  const float R = float(red);
  const float G = float(green);
  const float B = float(blue);
  const float top = float(kCubeSize - 1);
  for (int b = 0; b < kCubeSize; ++b)
    for (int g = 0; g < kCubeSize; ++g)
      for (int r = 0; r < kCubeSize; ++r) {
        const float cr = float(r) / top;
        const float cg = float(g) / top;
        const float cb = float(b) / top;
        const float d = std::sqrt((cr - R) * (cr - R) + (cg - G) * (cg - G) + (cb - B) * (cb - B));
        const float alpha = d < kInner ? 0.0f : d < kInner + kEdge ? (d - kInner) / kEdge : 1.0f;
        cube->insert(cube->end(), {cr * alpha, cg * alpha, cb * alpha, alpha});
      }
  return cube;
}

QString keyText(const QColor& colour) {
  return shortest(colour.red() / 255.0) + u'-' + shortest(colour.green() / 255.0) + u'-' +
         shortest(colour.blue() / 255.0);
}

QImage apply(const QImage& image, const QColor& key) {
  if (image.isNull() || !key.isValid()) return image;
  const std::shared_ptr<const Cube> cube = cubeFor(key.toRgb());
  QImage keyed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  Pixels::applyCube(keyed, cube->data(), kCubeSize);
  return keyed;
}

QStringList cachedKeys() {
  Store& s = store();
  std::lock_guard g(s.lock);
  return s.cubes.keys();
}

int timesEmptied() {
  Store& s = store();
  std::lock_guard g(s.lock);
  return s.emptied;
}

void clearCache() {
  Store& s = store();
  std::lock_guard g(s.lock);
  s.cubes.clear();
}

}  // namespace ChromaKey
