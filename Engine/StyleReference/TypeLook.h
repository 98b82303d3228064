#pragma once
// How one read line of on-screen text looks inside its frame: the ink
// colour, a flat panel behind it, capitals, weight and width classes, its
// height and where it sits.
//
// The box is normalised with the origin at the bottom left (as the text
// recogniser reports it) and becomes the smallest whole-pixel rectangle
// around it; under 12 × 8 pixels there is no look. The border pixels of the
// crop (top and bottom rows per column, then left and right columns per
// row, corners twice) give the background level (their median luminance,
// 0.299 R + 0.587 G + 0.114 B) and a spread (the 90th less the 10th
// percentile). A pixel more than 55 from the background level is ink; with
// k ink pixels of E, the line has a look only when E/50 < k < 3E/4 (integer
// division, both strict). The ink colour is the mean of the half of the ink
// pixels furthest from the background (8 when fewer than 18 are ink); the
// panel colour the mean of the background pixels when the spread is under
// 40. The weight class is 20 k / E rounded and held in 1…9; the width class
// 11 × width / characters / height rounded and held in 1…10 (characters
// that are not white space, at least 1). Colours are "#RRGGBB", each
// channel mean truncated.
//
// Thread contract: pure; any thread.

#include "Engine/MeasureRecords/Typography.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace StyleReference {

std::optional<TypeLook> typeLook(const QImage& frame, const QRectF& box, const QString& string);

// A letter that counts as a capital: upper case by Unicode, or a cased
// letter that upper-casing leaves as it is.
bool isCapital(char32_t letter);
// (capitals, letters) among the letters of `text`.
std::pair<int, int> capitalsAndLetters(const QString& text);
// More than 80 % of the letters are capitals; false without letters.
bool mostlyCapitals(const QString& text);

}  // namespace StyleReference
