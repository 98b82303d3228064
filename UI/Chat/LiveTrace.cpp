#include "UI/Chat/LiveTrace.h"

#include "Agent/Session/AgentSession.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr double kRowGap = 6;
}

QList<LiveTrace::Row> LiveTrace::rows(const QStringList& steps) {
  QList<Row> out;
  if (steps.size() < 2) return out;
  const QStringList older = steps.mid(0, steps.size() - 1);
  const QStringList taken = older.mid(std::max<qsizetype>(0, older.size() - 3));
  const double k = double(taken.size());
  for (qsizetype i = 0; i < taken.size(); ++i)
    out.append({taken[i], 0.5 + 0.5 * double(i + 1) / (k + 1)});
  return out;
}

std::pair<double, double> LiveTrace::band(double width, double phase) {
  return {width * phase * 1.6 - 0.6 * width, std::max(32.0, 0.6 * width)};
}

LiveTrace::LiveTrace(AgentSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  sweep_ = new QVariantAnimation(this);
  sweep_->setStartValue(0.0);
  sweep_->setEndValue(1.0);
  sweep_->setDuration(1400);
  sweep_->setEasingCurve(QEasingCurve::Linear);
  sweep_->setLoopCount(-1);
  connect(sweep_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toDouble();
    update();
  });
  connect(&session_, &AgentSession::traceStepsChanged, this, &LiveTrace::sync);
  connect(&session_, &AgentSession::currentActionChanged, this, &LiveTrace::sync);
  sync();
}

void LiveTrace::sync() {
  rows_ = rows(session_.traceSteps());
  const QString action = session_.currentAction().value_or(QString());
  if (action != action_) {
    action_ = action;
    sweep_->stop();
    phase_ = 0;
    if (!action_.isEmpty()) sweep_->start();
  }
  updateGeometry();
  update();
}

QSize LiveTrace::sizeHint() const {
  const double micro = QFontMetricsF(QorFont::qorMicro()).height();
  const double caption = QFontMetricsF(QorFont::qorCaption()).height();
  const QMargins m = contentsMargins();
  const double h = rows_.size() * (micro + kRowGap) + caption;
  return {200, int(std::ceil(h)) + m.top() + m.bottom()};
}

void LiveTrace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect area = contentsRect();
  const QFont micro = QorFont::qorMicro();
  const double microH = QFontMetricsF(micro).height();
  double y = area.top();
  p.setFont(micro);
  for (const Row& r : rows_) {
    QColor c = QorColors::fg45;
    c.setAlphaF(c.alphaF() * r.opacity);
    p.setPen(c);
    p.drawText(QRectF(area.left(), y, area.width(), microH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(micro).elidedText(r.text, Qt::ElideRight, area.width()));
    y += microH + kRowGap;
  }
  if (action_.isEmpty()) return;
  const QFont caption = QorFont::qorCaption();
  const QFontMetricsF fm(caption);
  const double w = fm.horizontalAdvance(action_);
  const QRectF text(area.left(), y, w, fm.height());
  p.setFont(caption);
  p.setPen(QorColors::fg30);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, action_);
  // The band lights only the glyphs: the text drawn again with a gradient pen.
  const auto [bandX, bandW] = band(w, phase_);
  QLinearGradient g(text.left() + bandX, 0, text.left() + bandX + bandW, 0);
  g.setColorAt(0, Qt::transparent);
  g.setColorAt(0.5, QorColors::fg80);
  g.setColorAt(1, Qt::transparent);
  p.setPen(QPen(QBrush(g), 1));
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, action_);
}
