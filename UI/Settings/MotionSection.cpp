#include "UI/Settings/MotionSection.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/Desktop/DesktopAnimations.h"
#include "Platform/UserDefaults.h"
#include "UI/Settings/SettingsSwitch.h"
#include "UI/Settings/SoftPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel* motionLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(colour)));
  return label;
}

}  // namespace

MotionSection::MotionSection(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
  setObjectName(QStringLiteral("motionSection"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The row box: inset 12/9, white at 4.5 % on a 10 pt rounded rectangle.
  auto* box = new SoftPanel(this, 10);
  outer->addWidget(box);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 9, 12, 9);
  row->setSpacing(9);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(
      motionLabel(QStringLiteral("Reduce motion"), QorFont::qorCaption(), QorColors::fg80, box));
  note_ = motionLabel(QString(), QorFont::qorMicro(), QorColors::fg45, box);
  note_->setObjectName(QStringLiteral("reduceMotionNote"));
  text->addWidget(note_);
  row->addLayout(text, 1);
  switch_ = new SettingsSwitch(QStringLiteral("reduceMotionSwitch"),
                               QStringLiteral("Reduce motion"), box);
  row->addWidget(switch_, 0, Qt::AlignVCenter);

  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
    Motion::setReduceMotion(defaults_, on);
    follow();
  });
  connect(&Motion::settingNotifier(), &Motion::SettingNotifier::changed, this,
          &MotionSection::follow);
  connect(&DesktopAnimations::shared(), &DesktopAnimations::changed, this, &MotionSection::follow);
  follow();
}

void MotionSection::follow() {
  switch_->setChecked(Motion::reduceMotion(defaults_));
  QString text = QStringLiteral("Views change at once instead of easing.");
  if (!Motion::userChoseReduceMotion(defaults_)) {
    const std::optional<bool> desktop = DesktopAnimations::shared().enabled();
    if (desktop == false)
      text += QStringLiteral(
          " On because your desktop has its animations off; switch it here to "
          "choose for qor alone.");
    else if (desktop == true)
      text +=
          QStringLiteral(" Follows your desktop's animations setting until you switch it here.");
  }
  note_->setText(text);
}
