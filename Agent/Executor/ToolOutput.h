#pragma once
// The shapes every tool result shares: rounded times, track labels, numbers
// inside messages and the plain error result. Text here leaves the program,
// so it is locale-free.

#include "Agent/Executor/ToolResult.h"

#include <QJsonObject>
#include <QString>

namespace ToolOutput {

// x rounded to three decimals: x × 1000 rounded to the nearest integer,
// halves away from zero, ÷ 1000; never a negative zero.
double r3(double x);
// x rounded to `decimals` places, halves away from zero.
double rounded(double x, int decimals);

// "V1" for video track 0, "A1" for audio track 0.
QString videoTrackLabel(qint64 track);
QString audioTrackLabel(qint64 track);

// A number inside a message: the shortest decimal that reads back as the
// same value, a whole number keeping one decimal zero (3 -> "3.0",
// 1.5 -> "1.5"); exponent forms, NaN and infinities as the shortest form
// writes them.
QString decimalText(double x);

// {"error": text}.
QJsonObject error(const QString& text);

// The tool bodies' two answers: a JSON object, and {"error": text} as a
// result.
ToolResult json(QJsonObject o);
ToolResult fail(const QString& text);

}  // namespace ToolOutput
