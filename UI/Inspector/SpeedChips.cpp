#include "UI/Inspector/SpeedChips.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

const QList<double> SpeedChips::kPresets = {0.25, 0.5, 1, 1.5, 2, 4};

QString SpeedChips::label(double preset) {
  if (preset != std::round(preset)) {
    QString s = QString::asprintf("%.2g", preset);
    s.replace(QStringLiteral("0."), QStringLiteral("."));
    return s + QChar(0x00D7);
  }
  return QString::number(static_cast<long long>(preset)) + QChar(0x00D7);
}

SpeedChipButton::SpeedChipButton(const QString& label, bool isActive, QWidget* parent)
    : KitButton(120, parent), isActive_(isActive) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpeedChipButton::setActive(bool on) {
  if (on == isActive_) return;
  isActive_ = on;
  update();
}

QSize SpeedChipButton::sizeHint() const {
  return {30, QFontMetrics(QorFont::qorMono()).height() + 10};
}

void SpeedChipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(isActive_ ? QorColors::cream
                       : mixColor(QorColors::white(0.05), QorColors::white(0.08), hoverMix()));
  p.drawRoundedRect(QRectF(rect()), 7, 7);
  QFont f = QorFont::qorMono();
  const int room = width() - 4;
  const int needed = QFontMetrics(f).horizontalAdvance(text());
  if (needed > room && needed > 0)
    f.setPixelSize(std::max(int(f.pixelSize() * 0.75), f.pixelSize() * room / needed));
  p.setFont(f);
  p.setPen(isActive_ ? QorColors::ink : QorColors::fg45);
  p.drawText(rect(), Qt::AlignCenter, text());
}

SpeedChips::SpeedChips(ProjectStore& store, const EditorUIState& ui, const QUuid& clipID,
                       double current, QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), clipID_(clipID) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (double v : kPresets) {
    auto* chip = new SpeedChipButton(label(v), v == current, this);
    connect(chip, &QAbstractButton::clicked, this,
            [this, v] { EditorOps::setSpeed(clipID_, v, store_, ui_.packOptions()); });
    chips_.append(chip);
    row->addWidget(chip, 1);
  }
}

void SpeedChips::setClip(const QUuid& clipID, double current) {
  clipID_ = clipID;
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setActive(kPresets[i] == current);
}
