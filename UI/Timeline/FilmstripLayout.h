#pragma once
// Geometry of the picture strip inside a clip block: a row of 16:9 tiles of
// the strip's height (at least 28 points wide), 1 to 60 of them, the last
// cut off at the strip's right end. Each tile shows the source frame under
// its left edge, never later than 0.05 s before the end of the range.
// Thumbnails are asked for at a pixel height that is a multiple of 16 (at
// least 32), and the reload key holds the zoom only as a power of two, so
// neighbouring tiles, zoom levels and lane heights reuse cached images.

#include <QList>
#include <QString>
#include <QUrl>

namespace FilmstripLayout {

inline constexpr qreal kMinTileWidth = 28;
inline constexpr int kMaxTiles = 60;
inline constexpr double kEndMargin = 0.05;  // seconds kept clear of the range's end

struct Strip {
  QUrl url;
  double sourceStart = 0;     // source seconds at the strip's left edge
  double sourceDuration = 0;  // source seconds
  double rate = 1;            // source seconds per timeline second (VideoClip::playRate)
  qreal width = 0;            // points
  qreal height = 0;           // points
  qreal pps = 1;              // points per timeline second
};

qreal tileWidth(qreal height);
int frameCount(qreal width, qreal height);
int pixelHeight(qreal height);
// 2^round(log2(max(pps, 1))), halves up.
double zoomStep(qreal pps);
// Source seconds of each tile, one per tile.
QList<double> tileTimes(const Strip& strip);
// Changes whenever the tiles' thumbnails must be asked for again.
QString taskKey(const Strip& strip);
// A number in the shortest form that reads back exactly, always with a
// fractional part ("2.0", "0.1").
QString decimal(double value);

}  // namespace FilmstripLayout
