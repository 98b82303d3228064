#include "Agent/Executor/ToolOutput.h"

#include "Engine/Sound/Decimals.h"

#include <QLocale>

#include <cmath>

namespace ToolOutput {

double rounded(double x, int decimals) { return Decimals::round(x, decimals); }

double r3(double x) { return Decimals::round(x, 3); }

QString videoTrackLabel(qint64 track) { return QStringLiteral("V") + QString::number(track + 1); }

QString audioTrackLabel(qint64 track) { return QStringLiteral("A") + QString::number(track + 1); }

QString decimalText(double x) {
  QString text = QString::number(x, 'g', QLocale::FloatingPointShortest);
  if (std::isfinite(x) && !text.contains(u'.') && !text.contains(u'e'))
    text += QStringLiteral(".0");
  return text;
}

QJsonObject error(const QString& text) { return QJsonObject{{QStringLiteral("error"), text}}; }

ToolResult json(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }

ToolResult fail(const QString& text) { return ToolResult::fromJson(error(text)); }

}  // namespace ToolOutput
