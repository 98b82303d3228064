#pragma once
// Chroma key of library pictures: a colour cube that makes every colour
// near the key transparent, applied by the trilinear cube kernel of
// Platform/Image.
//
// The cube: 32 points a side, red fastest, then green, then blue; each
// entry premultiplied (r, g, b, α) with α = 0 within a distance of 0.14 of
// the key in RGB (components 0…1), rising linearly to 1 at 0.32.
//
// The process keeps the cubes of the key colours it met, by key text (the
// colour's red, green and blue as shortest decimal texts joined with "-");
// the store is emptied whole when a new colour arrives while it holds more
// than 8.
//
// Thread contract: any thread. The cube store is read and written under its
// own mutex (a leaf lock); cubes are built outside it, so two threads may
// build the same cube and the later store wins. Cubes are shared read-only.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ChromaKey {

inline constexpr int kCubeSize = 32;

using Cube = std::vector<float>;  // kCubeSize³ × 4 floats

// The keying cube for the key (r, g, b), components 0…1.
std::shared_ptr<const Cube> makeCube(double red, double green, double blue);

// The key text of `colour`: "0.0-1.0-0.0" for pure green.
QString keyText(const QColor& colour);

// `image` with `key` taken out; the image unchanged when the colour is not
// valid. Any format in; premultiplied ARGB32 out.
QImage apply(const QImage& image, const QColor& key);

// The store, for tests and benchmarks: the key texts it holds and how often
// it was emptied since the process started.
QStringList cachedKeys();
int timesEmptied();
void clearCache();

}  // namespace ChromaKey
