// The distinct looks of a reference's detail frames (ColourMeasure.h).
#include "Engine/StyleReference/ColourMeasure.h"

#include "Engine/Sound/Decimals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace StyleReference {

namespace {

constexpr double kMergeDistance = 1.0;
constexpr double kSmallestLookShare = 0.12;
constexpr int kMostLooks = 3;
constexpr double kSplitStrength = 2.5;

using Feature = std::array<double, 4>;
using Cluster = QList<int>;  // frame indices

// Stops of the median from 18 (scaled), warmth, green–magenta and
// saturation, each on a scale where 1 is a clear difference.
Feature feature(const ColorRead& read) {
  return {std::log2(std::max(read.median, 1.5) / 18.0) / 0.9, read.warmth / 22.0,
          read.greenMagenta / 14.0, read.saturation / 18.0};
}

Feature centroid(const Cluster& members, const QList<Feature>& features) {
  Feature sum{};
  for (int i : members)
    for (size_t d = 0; d < sum.size(); ++d) sum[d] += features[i][d];
  for (double& v : sum) v /= double(members.size());
  return sum;
}

double clusterDistance(const Cluster& a, const Cluster& b, const QList<Feature>& features) {
  const Feature ca = centroid(a, features), cb = centroid(b, features);
  double squares = 0;
  for (size_t d = 0; d < ca.size(); ++d) squares += (ca[d] - cb[d]) * (ca[d] - cb[d]);
  return std::sqrt(squares);
}

struct Pair {
  qsizetype i = 0, j = 0;
  double distance = 0;
};

// The closest pair i < j, the first found on equal distances.
Pair closest(const QList<Cluster>& clusters, const QList<Feature>& features) {
  Pair best{0, 1, clusterDistance(clusters[0], clusters[1], features)};
  for (qsizetype i = 0; i < clusters.size(); ++i)
    for (qsizetype j = i + 1; j < clusters.size(); ++j) {
      const double d = clusterDistance(clusters[i], clusters[j], features);
      if (d < best.distance) best = {i, j, d};
    }
  return best;
}

void mergeInto(QList<Cluster>& clusters, qsizetype into, qsizetype from) {
  clusters[into].append(clusters[from]);
  clusters.removeAt(from);
}

QString lookName(const ColorRead& read) {
  const QString key = read.median < 22   ? QStringLiteral("low-key")
                      : read.median > 55 ? QStringLiteral("high-key")
                                         : QStringLiteral("mid-key");
  const QString temperature = read.warmth > 18    ? QStringLiteral("warm")
                              : read.warmth < -12 ? QStringLiteral("cool")
                                                  : QStringLiteral("neutral");
  QString name = key + QLatin1Char(' ') + temperature;
  if (read.shadows.strength >= kSplitStrength || read.highlights.strength >= kSplitStrength)
    name += QStringLiteral(" · ") + read.shadows.name + QLatin1Char('/') + read.highlights.name +
            QStringLiteral(" split");
  return name;
}

}  // namespace

QList<Look> looks(const QList<TimedImage>& frames) {
  if (frames.isEmpty()) return {};
  QList<ColorRead> reads;
  QList<std::optional<TextureRead>> textures;
  QList<Feature> features;
  for (const TimedImage& frame : frames) {
    reads.append(ColorRead::measure(frame.image));
    textures.append(TextureRead::measure(frame.image));
    features.append(feature(reads.last()));
  }

  QList<Cluster> clusters;
  for (int i = 0; i < int(frames.size()); ++i) clusters.append(Cluster{i});

  // Neighbours within one unit of each other are one look.
  while (clusters.size() >= 2) {
    const Pair pair = closest(clusters, features);
    if (pair.distance > kMergeDistance) break;
    mergeInto(clusters, pair.i, pair.j);
  }

  // A look of too few frames joins its nearest.
  const qsizetype smallest =
      std::max<qsizetype>(2, qsizetype(std::floor(kSmallestLookShare * double(frames.size()))));
  while (clusters.size() >= 2) {
    qsizetype small = -1;
    for (qsizetype c = 0; c < clusters.size(); ++c)
      if (clusters[c].size() < smallest) {
        small = c;
        break;
      }
    if (small < 0) break;
    qsizetype nearest = -1;
    double best = 0;
    for (qsizetype c = 0; c < clusters.size(); ++c) {
      if (c == small) continue;
      const double d = clusterDistance(clusters[small], clusters[c], features);
      if (nearest < 0 || d < best) {
        nearest = c;
        best = d;
      }
    }
    clusters[nearest].append(clusters[small]);
    clusters.removeAt(small);
  }

  while (clusters.size() > kMostLooks) {
    const Pair pair = closest(clusters, features);
    mergeInto(clusters, pair.i, pair.j);
  }

  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Cluster& a, const Cluster& b) { return a.size() > b.size(); });

  QList<Look> out;
  for (Cluster members : clusters) {
    std::sort(members.begin(), members.end());
    QList<ColorRead> memberReads;
    QList<TextureRead> memberTextures;
    Look look;
    for (int i : members) {
      memberReads.append(reads[i]);
      if (textures[i]) memberTextures.append(*textures[i]);
      look.seconds.append(Decimals::round(frames[i].seconds, 3));
    }
    look.read = ColorRead::combine(memberReads);
    look.texture = TextureRead::combine(memberTextures);
    look.name = lookName(look.read);
    look.share = Decimals::round(double(members.size()) / double(frames.size()), 5);
    out.append(std::move(look));
  }
  return out;
}

}  // namespace StyleReference
