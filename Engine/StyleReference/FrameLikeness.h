#pragma once
// Whether two sampled frames of a reference show the same picture, so that
// a reading of one (its text lines, its faces) stands for the other: the
// frames are of one size and, cut into blocks of kLikenessBlock pixels
// square (the last row and column of blocks as large as what is left), no
// block's mean of any channel (R, G, B, alpha) differs by more than
// kLikenessLevels between them. A re-encoded still shot passes (its noise
// averages out over a block); a line of text appearing, going or changing
// moves the blocks it covers by tens of levels and fails, as does any
// movement or fade beyond a few levels.
//
// Thread contract: pure; any thread.

#include <QImage>

namespace StyleReference {

inline constexpr int kLikenessBlock = 8;
inline constexpr int kLikenessLevels = 4;

bool looksTheSame(const QImage& a, const QImage& b);

}  // namespace StyleReference
