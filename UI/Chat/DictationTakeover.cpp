#include "UI/Chat/DictationTakeover.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Chat/DictationController.h"
#include "UI/Chat/WaveTrail.h"

#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

int lineCount(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

DictationTakeover::DictationTakeover(DictationController* dictation, QWidget* parent)
    : QWidget(parent), dictation_(dictation) {
  setObjectName(QStringLiteral("qorDictationTakeover"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  wave_ = new WaveTrail(this);
  wave_->setFixedHeight(34);
  column->addWidget(wave_);
  heardLabel_ = new QLabel(this);
  heardLabel_->setFont(QorFont::qorBody());
  heardLabel_->setWordWrap(true);
  heardLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg80)));
  heardLabel_->setVisible(false);
  column->addWidget(heardLabel_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  ticker_.setInterval(1000 / kTicksPerSecond);
  ticker_.setTimerType(Qt::PreciseTimer);
  connect(&ticker_, &QTimer::timeout, this, [this] { push(dictation_->level()); });
}

void DictationTakeover::setHeard(const QString& heard) {
  if (heard == heard_) return;
  heard_ = heard;
  refreshHeard();
}

void DictationTakeover::push(double level) {
  if (trail_.size() < kBarCount) trail_ = QList<double>(kBarCount, 0.0);
  trail_.removeFirst();
  trail_.append(level);
  wave_->setTrail(trail_, kBarCount);
}

QString DictationTakeover::tailThatFits(const QString& text, const QFont& font, int width,
                                        int lines) {
  if (width <= 0 || lineCount(text, font, width) <= lines) return text;
  // The latest start whose tail no longer fits, by bisection over positions.
  qsizetype fits = text.size(), tooLong = 0;
  while (fits - tooLong > 1) {
    const qsizetype mid = (fits + tooLong) / 2;
    if (lineCount(QStringLiteral("…") + text.mid(mid), font, width) <= lines)
      fits = mid;
    else
      tooLong = mid;
  }
  return QStringLiteral("…") + text.mid(fits);
}

void DictationTakeover::refreshHeard() {
  heardLabel_->setVisible(!heard_.isEmpty());
  heardLabel_->setText(tailThatFits(heard_, heardLabel_->font(), width(), 3));
}

void DictationTakeover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  trail_ = QList<double>(kBarCount, 0.0);
  wave_->setTrail(trail_, kBarCount);
  refreshHeard();
  ticker_.start();
}

void DictationTakeover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ticker_.stop();
}

void DictationTakeover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refreshHeard();
}
