#include "Design/QorButtonStyles.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

ButtonLook QorPrimaryButtonStyle::look(const ButtonState& state) {
  const bool lit = state.lit();
  ButtonLook l;
  l.font = QorFont::qorBodyEmphasis();
  l.foreground = QorColors::ink;
  l.padding = QMargins(16, 7, 16, 7);
  l.shape = ButtonLook::Shape::capsule;
  l.fill = QorColors::cream;
  l.brighten = lit ? 0.02 : 0;
  l.shadowOpacity = 0.25;
  l.shadowRadius = lit ? 10 : 6;
  l.shadowOffsetY = lit ? 4 : 2;
  l.opacity = !state.enabled ? 0.4 : state.pressed ? 0.88 : 1;
  l.scale = state.pressed ? 0.98 : lit ? 1.01 : 1;
  return l;
}

ButtonLook QorGhostButtonStyle::look(const ButtonState& state) {
  const bool lit = state.lit();
  ButtonLook l;
  l.font = QorFont::qorBodyEmphasis();
  l.foreground = lit ? QorColors::fg : QorColors::fg60;
  l.padding = QMargins(14, 7, 14, 7);
  l.shape = ButtonLook::Shape::capsule;
  l.fill = lit ? QorColors::bgSoft : QColor(Qt::transparent);
  l.border = lit ? QorColors::borderStrong : QorColors::border;
  l.borderWidth = 1;
  l.opacity = !state.enabled ? 0.4 : state.pressed ? 0.85 : 1;
  return l;
}

ButtonLook QorIconButtonStyle::look(const ButtonState& state) {
  const bool lit = state.lit();
  ButtonLook l;
  l.font = QorFont::make(QorFont::Design::standard, 13, QFont::Medium);
  l.foreground = lit ? QorColors::fg : QorColors::fg60;
  l.size = QSize(30, 30);
  l.shape = ButtonLook::Shape::roundedRect;
  l.cornerRadius = 8;
  l.fill = lit ? QorColors::borderFaint : QColor(Qt::transparent);
  l.opacity = !state.enabled ? 0.4 : state.pressed ? 0.85 : 1;
  return l;
}

ButtonLook QorStopButtonStyle::look(const ButtonState& state) {
  ButtonLook l;
  l.font = QorFont::make(QorFont::Design::standard, 11, QFont::Bold);
  l.foreground = QorColors::accent;
  l.size = QSize(28, 28);
  l.shape = ButtonLook::Shape::circle;
  l.fill = QorColors::accent;
  l.fill.setAlphaF(state.hovered ? 0.2f : 0.1f);
  l.border = QorColors::accent;
  l.borderWidth = 1;
  l.scale = state.pressed ? 0.95 : state.hovered ? 1.04 : 1;
  return l;
}

ButtonLook buttonLook(QorButtonKind kind, const ButtonState& state) {
  switch (kind) {
    case QorButtonKind::primary:
      return QorPrimaryButtonStyle::look(state);
    case QorButtonKind::ghost:
      return QorGhostButtonStyle::look(state);
    case QorButtonKind::icon:
      return QorIconButtonStyle::look(state);
    case QorButtonKind::stop:
      return QorStopButtonStyle::look(state);
  }
  return QorPrimaryButtonStyle::look(state);
}

int hoverAnimationMs(QorButtonKind kind) {
  switch (kind) {
    case QorButtonKind::primary:
      return QorPrimaryButtonStyle::hoverMs;
    case QorButtonKind::ghost:
      return QorGhostButtonStyle::hoverMs;
    case QorButtonKind::icon:
      return QorIconButtonStyle::hoverMs;
    case QorButtonKind::stop:
      return QorStopButtonStyle::hoverMs;
  }
  return 0;
}

int pressAnimationMs(QorButtonKind kind) {
  return kind == QorButtonKind::primary ? QorPrimaryButtonStyle::pressMs : 0;
}
