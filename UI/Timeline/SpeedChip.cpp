#include "UI/Timeline/SpeedChip.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A preset row: its speed text on the left, the dot on the right when it
// is the clip's speed. 86 points wide, 11 and 6 points of inset.
class SpeedRow : public QAbstractButton {
 public:
  SpeedRow(double speed, QWidget* parent) : QAbstractButton(parent) {
    setText(SpeedChip::speedText(speed));
    setFixedWidth(86);
    setFocusPolicy(Qt::NoFocus);
  }
  bool dot = false;
  QSize sizeHint() const override { return {86, QFontMetrics(QorFont::qorMono()).height() + 12}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), QorColors::white(0.05));
    p.setFont(QorFont::qorMono());
    p.setPen(QorColors::fg80);
    p.drawText(rect().adjusted(11, 6, -11, -6), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (dot) {
      p.setPen(Qt::NoPen);
      p.setBrush(QorColors::accent);
      p.drawEllipse(QRectF(width() - 11 - 4, height() / 2.0 - 2, 4, 4));
    }
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

}  // namespace

QString SpeedChip::speedText(double s) {
  const double whole = std::round(s);  // halves away from zero
  if (s == whole && std::abs(whole) < 1e15) return QString::number(qint64(whole)) + u'×';
  return QString::asprintf("%.2g", s) + u'×';
}

SpeedChip::SpeedChip(ProjectStore& store, const EditorUIState& ui, QList<double> presets,
                     QWidget* parent)
    : QAbstractButton(parent), store_(store), ui_(ui), presets_(std::move(presets)) {
  setObjectName(QStringLiteral("speedChip"));
  setToolTip(QStringLiteral("Clip speed"));
  setFixedSize(32, 22);
  setFocusPolicy(Qt::NoFocus);
  menu_ = new SpeedMenu(*this);
  connect(this, &QAbstractButton::clicked, this, &SpeedChip::toggleMenu);
  setSelectedClip(std::nullopt);
}

void SpeedChip::setSelectedClip(const std::optional<VideoClip>& clip) {
  clip_ = clip;
  setEnabled(clip_.has_value());
  setText(speedText(clip_ ? clip_->speed : 1));
  if (menu_->isVisible()) menu_->refresh();
  update();
}

QColor SpeedChip::textColour() const {
  return clip_ && clip_->speed != 1 ? QorColors::accent : QorColors::fg45;
}

bool SpeedChip::isPresented() const { return menu_->isVisible(); }

void SpeedChip::toggleMenu() {
  if (menu_->isVisible()) {
    menu_->hide();
    return;
  }
  menu_->refresh();
  menu_->adjustSize();
  // Above the chip, centred on it; below when the screen has no room above.
  const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
  QPoint at(top.x() - menu_->width() / 2, top.y() - menu_->height() - 4);
  if (const QScreen* s = screen())
    if (at.y() < s->availableGeometry().top()) at.setY(mapToGlobal(QPoint(0, height())).y() + 4);
  menu_->move(at);
  menu_->show();
}

void SpeedChip::choose(double speed) {
  if (clip_) EditorOps::setSpeed(clip_->id, speed, store_, ui_.packOptions());
  menu_->hide();
}

void SpeedChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(QorFont::qorMono());
  p.setPen(textColour());
  p.drawText(rect(), Qt::AlignCenter, text());
}

SpeedMenu::SpeedMenu(SpeedChip& chip) : QFrame(&chip, Qt::Popup), chip_(chip) {
  setObjectName(QStringLiteral("speedMenu"));
  setAttribute(Qt::WA_NoMouseReplay);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::raised);
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(1);
  for (double speed : chip_.presets()) {
    auto* row = new SpeedRow(speed, this);
    column->addWidget(row);
    rows_.append(row);
    connect(row, &QAbstractButton::clicked, this, [this, speed] { chip_.choose(speed); });
  }
}

void SpeedMenu::refresh() {
  dotted_.reset();
  const std::optional<VideoClip>& clip = chip_.selectedClip();
  for (int i = 0; i < rows_.size(); ++i) {
    const bool on = clip && clip->speed == chip_.presets().at(i);
    static_cast<SpeedRow*>(rows_[i])->dot = on;
    if (on) dotted_ = chip_.presets().at(i);
    rows_[i]->update();
  }
}
