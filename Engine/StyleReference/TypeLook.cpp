#include "Engine/StyleReference/TypeLook.h"

#include "Engine/Sound/Decimals.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace StyleReference {

namespace {

constexpr int kSmallestWidth = 12;
constexpr int kSmallestHeight = 8;
constexpr double kInkStep = 55;
constexpr double kFlatPanelSpread = 40;

double luminance(const uchar* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

QString hex(double r, double g, double b, double count) {
  return QString::asprintf("#%02X%02X%02X", int(r / count), int(g / count), int(b / count));
}

using Decimals::r3;

struct Ink {
  double difference = 0;
  int index = 0;  // pixel index in raster order
};

}  // namespace

bool isCapital(char32_t letter) {
  if (QChar::isUpper(letter)) return true;
  const char32_t upper = QChar::toUpper(letter);
  const char32_t lower = QChar::toLower(letter);
  return upper == letter && lower != letter;
}

std::pair<int, int> capitalsAndLetters(const QString& text) {
  int capitals = 0, letters = 0;
  for (const char32_t c : text.toUcs4()) {
    if (!QChar::isLetter(c)) continue;
    ++letters;
    if (isCapital(c)) ++capitals;
  }
  return {capitals, letters};
}

bool mostlyCapitals(const QString& text) {
  const auto [capitals, letters] = capitalsAndLetters(text);
  return letters > 0 && double(capitals) / letters > 0.8;
}

std::optional<TypeLook> typeLook(const QImage& frame, const QRectF& box, const QString& string) {
  if (frame.isNull()) return std::nullopt;
  const double W = frame.width();
  const double H = frame.height();
  const double x = box.left() * W;
  const double y = (1 - (box.top() + box.height())) * H;  // box.top() is its lower edge
  const double w = box.width() * W;
  const double h = box.height() * H;
  const double x0 = std::floor(x), y0 = std::floor(y);
  const double x1 = std::ceil(x + w), y1 = std::ceil(y + h);
  const double rectWidth = x1 - x0, rectHeight = y1 - y0;
  if (!(rectWidth >= kSmallestWidth) || !(rectHeight >= kSmallestHeight)) return std::nullopt;

  // The crop is clipped to the frame.
  const QRect rect = QRect(int(x0), int(y0), int(rectWidth), int(rectHeight))
                         .intersected(QRect(QPoint(0, 0), frame.size()));
  if (rect.isEmpty()) return std::nullopt;
  const QImage crop = frame.copy(rect).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (crop.isNull()) return std::nullopt;
  const int cw = crop.width(), ch = crop.height();
  const qint64 E = qint64(cw) * ch;
  const auto pixel = [&](int px, int py) { return crop.constScanLine(py) + 4 * px; };

  std::vector<double> border;
  border.reserve(size_t(2 * cw + 2 * ch));
  for (int px = 0; px < cw; ++px) {
    border.push_back(luminance(pixel(px, 0)));
    border.push_back(luminance(pixel(px, ch - 1)));
  }
  for (int py = 0; py < ch; ++py) {
    border.push_back(luminance(pixel(0, py)));
    border.push_back(luminance(pixel(cw - 1, py)));
  }
  std::sort(border.begin(), border.end());
  const size_t n = border.size();
  const double background = border[n / 2];
  const double spread = border[size_t(0.9 * double(n))] - border[size_t(0.1 * double(n))];

  std::vector<Ink> ink;
  double bgR = 0, bgG = 0, bgB = 0;
  qint64 bgCount = 0;
  for (int py = 0; py < ch; ++py) {
    for (int px = 0; px < cw; ++px) {
      const uchar* p = pixel(px, py);
      const double difference = std::abs(luminance(p) - background);
      if (difference > kInkStep) {
        ink.push_back({difference, py * cw + px});
      } else {
        ++bgCount;
        bgR += p[0];
        bgG += p[1];
        bgB += p[2];
      }
    }
  }
  const qint64 k = qint64(ink.size());
  if (!(E / 50 < k && k < 3 * E / 4)) return std::nullopt;

  std::stable_sort(ink.begin(), ink.end(),
                   [](const Ink& a, const Ink& b) { return a.difference > b.difference; });
  const qint64 m = k >= 18 ? k / 2 : std::min<qint64>(8, k);
  double inkR = 0, inkG = 0, inkB = 0;
  for (qint64 i = 0; i < m; ++i) {
    const uchar* p = pixel(ink[size_t(i)].index % cw, ink[size_t(i)].index / cw);
    inkR += p[0];
    inkG += p[1];
    inkB += p[2];
  }

  TypeLook look;
  look.colorHex = hex(inkR, inkG, inkB, double(m));
  if (spread < kFlatPanelSpread)
    look.backgroundHex = hex(bgR, bgG, bgB, double(std::max<qint64>(1, bgCount)));
  look.uppercase = mostlyCapitals(string);
  look.weightClass = std::clamp<qint64>(qint64(std::round(20.0 * double(k) / double(E))), 1, 9);
  qint64 characters = 0;
  for (const char32_t c : string.toUcs4())
    if (!QChar::isSpace(c)) ++characters;
  characters = std::max<qint64>(1, characters);
  look.widthClass = std::clamp<qint64>(
      qint64(std::round(11.0 * rectWidth / double(characters) / rectHeight)), 1, 10);
  look.heightFrac = r3(box.height());
  look.y = r3(1 - (box.top() + box.height() / 2));
  look.sampleText = string;
  return look;
}

}  // namespace StyleReference
