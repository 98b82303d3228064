#pragma once
// The sound of a source range as a row of thin bars standing on the bottom
// edge of a w × h area (points, y down): one bar every 2 points from x = 0,
// each 1.2 points wide. A bar's height is √peak × h (at most h, at least 1),
// where the peak is the file's peak value (one per 10 ms of source) under
// the bar's left edge; no normalisation, so full height is a full-scale
// sample. Bars past the end of the peaks draw at the 1-point minimum.
//
// WaveformPeaks loads the peak lists of files for the clip blocks, once per
// file path, and announces each arrival; a file that gave no peaks is not
// asked again until forgetFailures() names it (it came back from a missing
// drive). Main thread only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUrl>

#include <optional>

namespace WaveformBars {

inline constexpr qreal kBarStep = 2;
inline constexpr qreal kBarWidth = 1.2;

// Nothing when `peaks` is empty or w ≤ 1.
QList<QRectF> bars(const QList<float>& peaks, double sourceStart, double sourceDuration, qreal w,
                   qreal h);

}  // namespace WaveformBars

class WaveformPeaks : public QObject {
  Q_OBJECT

 public:
  explicit WaveformPeaks(QObject* parent = nullptr) : QObject(parent) {}

  // The file's peaks once loaded; null before, and for a file without sound.
  // The first ask for a path starts its load.
  const QList<float>* peaks(const QUrl& url);
  // Drops the failed loads of `urls`, so their next ask loads again; a load
  // of one of them still under way keeps nothing if it fails.
  void forgetFailures(const QList<QUrl>& urls);

 signals:
  void loaded();

 private:
  void load(QUrl url);

  QHash<QString, std::optional<QList<float>>> done_;
  QSet<QString> loading_;
  QSet<QString> retry_;  // loading while their file came back
};
