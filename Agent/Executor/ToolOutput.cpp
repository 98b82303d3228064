#include "Agent/Executor/ToolOutput.h"

#include <QLocale>

#include <cmath>

namespace ToolOutput {

double rounded(double x, int decimals) {
  const double unit = std::pow(10.0, decimals);
  // std::round takes halves away from zero; + 0.0 turns -0 into 0.
  return std::round(x * unit) / unit + 0.0;
}

double r3(double x) { return rounded(x, 3); }

QString videoTrackLabel(qint64 track) { return QStringLiteral("V") + QString::number(track + 1); }

QString audioTrackLabel(qint64 track) { return QStringLiteral("A") + QString::number(track + 1); }

QString decimalText(double x) {
  QString text = QString::number(x, 'g', QLocale::FloatingPointShortest);
  if (std::isfinite(x) && !text.contains(u'.') && !text.contains(u'e'))
    text += QStringLiteral(".0");
  return text;
}

QJsonObject error(const QString& text) { return QJsonObject{{QStringLiteral("error"), text}}; }

}  // namespace ToolOutput
