// Font matching: the shortlist, drawing the text in a candidate, the
// correlation with the specimen, and the two ranking passes.
#include "Engine/Typography/FontMatch.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/Log.h"
#include "Platform/Text/FontFaces.h"
#include "Platform/Workers.h"

#include <QCoro/QCoroFuture>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace FontMatch {
namespace {

constexpr int kRenderSize = 96;
constexpr int kMaxDownloads = 6;

double rounded3(double v) { return std::round(v * 1000.0) / 1000.0; }

struct Scored {
  QorFonts::Family family;
  int weight = 400;
  double tracking = 0;
  double score = 0;
};

int nearestWeight(const QList<int>& weights, int target) {
  if (weights.isEmpty()) return 400;
  int best = weights.first();
  for (int w : weights)
    if (std::abs(w - target) < std::abs(best - target)) best = w;
  return best;
}

QList<int> weightsNear(const QList<int>& weights, int target) {
  QList<int> out;
  for (int w : weights)
    if (std::abs(w - target) <= 200) out.append(w);
  return out;
}

}  // namespace

QString weightName(int weight) {
  if (weight < 250) return QStringLiteral("thin");
  if (weight < 350) return QStringLiteral("light");
  if (weight < 450) return QStringLiteral("regular");
  if (weight < 550) return QStringLiteral("medium");
  if (weight < 650) return QStringLiteral("semibold");
  if (weight < 750) return QStringLiteral("bold");
  if (weight < 850) return QStringLiteral("heavy");
  return QStringLiteral("black");
}

int targetWeight(int weightClass) {
  if (weightClass <= 2) return 300;
  if (weightClass == 3) return 400;
  if (weightClass <= 5) return 500;
  if (weightClass == 6) return 700;
  return 800;
}

std::optional<int> styleWeight(const QString& style) {
  static const QList<std::pair<QStringList, int>> table{
      {{QStringLiteral("thin"), QStringLiteral("hairline")}, 100},
      {{QStringLiteral("extralight"), QStringLiteral("ultralight")}, 200},
      {{QStringLiteral("light")}, 300},
      {{QStringLiteral("regular"), QStringLiteral("book"), QStringLiteral("normal")}, 400},
      {{QStringLiteral("medium")}, 500},
      {{QStringLiteral("semibold"), QStringLiteral("demibold")}, 600},
      {{QStringLiteral("bold")}, 700},
      {{QStringLiteral("extrabold"), QStringLiteral("ultrabold")}, 800},
      {{QStringLiteral("black"), QStringLiteral("heavy")}, 900},
  };
  const QString word = style.toLower();
  for (const auto& [words, weight] : table)
    if (words.contains(word)) return weight;
  return std::nullopt;
}

QList<QorFonts::Family> candidateFamilies(int weightClass, bool isTitle, int limit) {
  QList<QorFonts::Family> families;
  for (const QorFonts::Family& f : QorFonts::catalog()) {
    const QString& n = f.family;
    if (n.startsWith(QLatin1String("Noto ")) || n.startsWith(QLatin1String("Baloo")) ||
        n.contains(QLatin1String("Material")) || n.endsWith(QLatin1String(" JP")) ||
        n.endsWith(QLatin1String(" KR")) || n.endsWith(QLatin1String(" SC")) ||
        n.endsWith(QLatin1String(" TC")))
      continue;
    families.append(f);
  }
  std::stable_sort(families.begin(), families.end(), [](const auto& a, const auto& b) {
    return a.popularity.value_or(9999) < b.popularity.value_or(9999);
  });
  QList<QorFonts::Family> sans, serif, display;
  for (const QorFonts::Family& f : families) {
    const QString category = f.category.value_or(QString()).toLower();
    if (category == u"sans serif") {
      if (std::fabs(f.thickness.value_or(5) - weightClass) <= 5.5 &&
          sans.size() < (isTitle ? 22 : 28))
        sans.append(f);
    } else if (category == u"serif") {
      if (serif.size() < 12) serif.append(f);
    } else if (category == u"display" && isTitle) {
      if (display.size() < 10) display.append(f);
    }
  }
  QList<QorFonts::Family> out;
  QStringList seen;
  for (const auto* list : {&sans, &serif, &display})
    for (const QorFonts::Family& f : *list) {
      if (seen.contains(f.family)) continue;
      seen.append(f.family);
      out.append(f);
    }
  return out.mid(0, std::max(0, limit));
}

std::optional<QFont> font(const QString& family, int cssWeight, int pixelSize) {
  QList<std::pair<QString, FontFaces::Member>> members;
  for (const FontFaces::Member& m : FontFaces::members(family)) members.append({family, m});
  const QString prefix = family.toLower() + u' ';
  for (const QString& other : QFontDatabase::families())
    if (other.toLower().startsWith(prefix))
      for (const FontFaces::Member& m : FontFaces::members(other)) members.append({other, m});
  std::optional<std::pair<QString, FontFaces::Member>> best;
  int bestDistance = 0;
  for (const auto& [name, m] : members) {
    if (m.italic || m.postScriptName.contains(QLatin1String("italic"), Qt::CaseInsensitive))
      continue;
    const QStringList parts = m.postScriptName.split(u'-', Qt::SkipEmptyParts);
    const int weight =
        styleWeight(parts.isEmpty() ? QStringLiteral("Regular") : parts.last()).value_or(m.weight);
    const int distance = std::abs(weight - cssWeight);
    if (!best || distance < bestDistance) {
      best = std::pair{name, m};
      bestDistance = distance;
    }
  }
  if (!best || bestDistance > 50) return std::nullopt;
  QFont f(best->first);
  f.setStyleName(best->second.style);
  f.setPixelSize(pixelSize);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
  return f;
}

std::optional<Mask> render(const QString& text, const QFont& font, double tracking) {
  QFont spaced = font;
  const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, size * tracking);
  spaced.setKerning(true);
  QPainterPath path;
  path.addText(0, 0, spaced, text);
  const QRectF bounds = path.boundingRect();
  if (bounds.width() <= 2 || bounds.height() <= 2) return std::nullopt;
  const int width = int(std::ceil(bounds.width())) + 8;
  const int height = int(std::ceil(bounds.height())) + 8;
  if (width > 5999 || height > 999) return std::nullopt;
  QImage image(width, height, QImage::Format_Grayscale8);
  if (image.isNull()) return std::nullopt;
  image.fill(0);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(4 - bounds.left(), 4 - bounds.top());
    painter.fillPath(path, Qt::white);
  }
  Mask mask{width, height, std::vector<float>(size_t(width) * height)};
  for (int y = 0; y < height; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < width; ++x) mask.values[size_t(y) * width + x] = float(row[x]) / 255.0f;
  }
  return trimmed(mask);
}

Mask resized(const Mask& mask, int width, int height) {
  Mask out{width, height, std::vector<float>(size_t(std::max(0, width)) * std::max(0, height))};
  const double ry = double(mask.height) / double(height);
  const double rx = double(mask.width) / double(width);
  for (int i = 0; i < height; ++i) {
    const int y0 = int(ry * i);
    const int y1 = std::min(mask.height, std::max(y0 + 1, int(ry * (i + 1))));
    for (int j = 0; j < width; ++j) {
      const int x0 = int(rx * j);
      const int x1 = std::min(mask.width, std::max(x0 + 1, int(rx * (j + 1))));
      double sum = 0;
      int count = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          sum += mask.at(x, y);
          ++count;
        }
      out.values[size_t(i) * width + j] = count > 0 ? float(sum / count) : 0.0f;
    }
  }
  return out;
}

Mask normalised(const Mask& mask) {
  std::vector<float> inked;
  for (float v : mask.values)
    if (v > 0.05f) inked.push_back(v);
  if (inked.size() < 9) return mask;
  std::sort(inked.begin(), inked.end());
  const float p = std::max(inked[size_t(0.97 * double(inked.size()))], 0.05f);
  Mask out = mask;
  for (float& v : out.values) v = std::min(v / p, 1.0f);
  return out;
}

double correlation(const Mask& a, const Mask& b, int maxHeight) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0;
  const int h = std::min(a.height, maxHeight);
  const int w = std::max(8, int(std::round(double(h) * a.width / a.height)));
  const Mask A = normalised((a.height > maxHeight || a.width != w) ? resized(a, w, h) : a);
  const Mask B = normalised(resized(b, w, h));
  double best = -1;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = std::max(0, -dy); y < std::min(A.height, B.height - dy); ++y)
        for (int x = std::max(0, -dx); x < std::min(A.width, B.width - dx); ++x) {
          const double va = A.at(x, y), vb = B.at(x + dx, y + dy);
          n += 1;
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
        }
      if (n == 0) continue;
      const double varA = saa - sa * sa / n, varB = sbb - sb * sb / n;
      if (!(varA > 0) || !(varB > 0)) continue;
      best = std::max(best, (sab - sa * sb / n) / std::sqrt(varA * varB));
    }
  return std::max(best, 0.0);
}

std::optional<std::pair<double, double>> score(const Mask& specimen, const QString& text,
                                               const QString& family, int weight) {
  const std::optional<QFont> f = font(family, weight, kRenderSize);
  if (!f) return std::nullopt;
  const std::optional<Mask> plain = render(text, *f, 0);
  if (!plain || specimen.height <= 0) return std::nullopt;
  int characters = 0;
  bool allCapitals = true;
  for (const QChar c : text) {
    if (!c.isSpace()) ++characters;
    if (c.isLetter() && !c.isUpper()) allCapitals = false;
  }
  const double raw = (double(plain->height) / specimen.height * specimen.width - plain->width) /
                     std::max(1, characters - 1) / kRenderSize;
  const double tracking = std::clamp(raw, -0.06, allCapitals ? 0.9 : 0.45);
  const double penalty = std::exp(-6 * std::fabs(raw - tracking));
  std::optional<Mask> drawn = plain;
  if (std::fabs(tracking) >= 0.005) drawn = render(text, *f, tracking);
  if (!drawn) return std::nullopt;
  return std::pair{tracking, correlation(specimen, *drawn, 48) * penalty};
}

QCoro::Task<void> install(QList<std::pair<QString, QList<int>>> families) {
  QList<std::pair<QString, QList<int>>> work;
  for (const auto& [family, weights] : families) {
    const bool missing = std::any_of(weights.begin(), weights.end(), [&family = family](int w) {
      return !font(family, w, 12).has_value();
    });
    if (missing) work.append({family, weights});
  }
  if (work.isEmpty()) co_return;
  // Up to six workers, each taking the next family until none is left.
  auto next = std::make_shared<qsizetype>(0);
  auto worker = [](QList<std::pair<QString, QList<int>>> list,
                   std::shared_ptr<qsizetype> index) -> QCoro::Task<void> {
    while (*index < list.size()) {
      const auto [family, weights] = list[(*index)++];
      QCoro::Task<QorFonts::Ensured> ensuring = QorFonts::ensure(family, weights, false);
      co_await std::move(ensuring);  // errors are ignored
    }
  };
  std::vector<QCoro::Task<void>> workers;
  for (int i = 0; i < std::min<qsizetype>(kMaxDownloads, work.size()); ++i)
    workers.push_back(worker(work, next));
  for (QCoro::Task<void>& w : workers) co_await std::move(w);
}

QCoro::Task<QList<Candidate>> rank(Mask specimen, QString text, int weightClass, bool isTitle,
                                   QStringList extra, int limit) {
  const QString line = text.trimmed();
  if (line.size() < 3) co_return {};
  const int target = targetWeight(weightClass);
  QList<QorFonts::Family> pool = candidateFamilies(weightClass, isTitle, 44);
  for (const QString& name : extra) {
    const std::optional<QorFonts::Family> f = QorFonts::family(name);
    if (!f) continue;
    if (std::none_of(pool.begin(), pool.end(),
                     [&f](const auto& p) { return p.family == f->family; }))
      pool.append(*f);
  }
  QList<std::pair<QString, QList<int>>> first;
  for (const QorFonts::Family& f : pool)
    first.append({f.family, {nearestWeight(f.weights, target)}});
  // Tasks and futures are named before their awaits: g++ 12 destroys some
  // temporaries of an awaited expression twice.
  QCoro::Task<void> installing = install(first);
  co_await std::move(installing);

  QFuture<QList<Scored>> firstPass = Workers::fontMatch().run([pool, specimen, line, target] {
    QList<Scored> out;
    for (const QorFonts::Family& f : pool) {
      const int weight = nearestWeight(f.weights, target);
      if (const auto s = score(specimen, line, f.family, weight))
        out.append({f, weight, s->first, s->second});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    return out;
  });
  const QList<Scored> kept = co_await firstPass;

  QStringList shown;
  for (const Scored& s : kept.mid(0, 12))
    shown.append(s.family.family + u' ' + QString::number(s.weight) + u'=' +
                 QString::number(int(s.score * 100)));
  Log::line(QStringLiteral("FontMatch"), QStringLiteral("'%1' shortlist %2, scored %3: %4")
                                             .arg(line.left(24))
                                             .arg(pool.size())
                                             .arg(kept.size())
                                             .arg(shown.join(QStringLiteral(", "))));

  const QList<Scored> best = kept.mid(0, 8);
  QList<std::pair<QString, QList<int>>> second;
  for (const Scored& s : best)
    second.append({s.family.family, weightsNear(s.family.weights, target)});
  QCoro::Task<void> installingMore = install(second);
  co_await std::move(installingMore);

  QFuture<QList<Candidate>> secondPass = Workers::fontMatch().run([best, specimen, line, target] {
    QList<Candidate> out;
    for (Scored s : best) {
      for (int w : weightsNear(s.family.weights, target)) {
        if (w == s.weight) continue;
        if (const auto r = score(specimen, line, s.family.family, w); r && r->second > s.score) {
          s.weight = w;
          s.tracking = r->first;
          s.score = r->second;
        }
      }
      out.append({s.family.family, s.weight, weightName(s.weight), rounded3(s.tracking),
                  rounded3(s.score), s.family.category.value_or(QString())});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return out;
  });
  const QList<Candidate> candidates = co_await secondPass;
  co_return candidates.mid(0, std::max(0, limit));
}

}  // namespace FontMatch
