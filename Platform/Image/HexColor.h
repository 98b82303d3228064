#pragma once
// The one reader of "#RRGGBB" colour strings used across the application;
// its digits are read by the pixel module's RGB::fromHex.

#include <QColor>
#include <QString>

#include <optional>

// The colour written in `text`: spaces and tabs (not line breaks) trimmed at
// both ends, one leading "#" dropped, then exactly six characters read as a
// base-16 unsigned 32-bit number (digits and a–f in either case; a leading
// "+" is accepted, a leading "-" only before zeros). Red is bits 16–23,
// green 8–15, blue 0–7; alpha is always 1. No colour when any step fails.
std::optional<QColor> colorFromHex(const QString& text);
