#include "Design/QorTheme.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QApplication>
#include <QFrame>
#include <QStyleFactory>

namespace QorTheme {

namespace {

// White at an opacity, flattened over the black background.
QColor whiteOverBlack(double opacity) {
  const int level = qRound(255 * opacity);
  return QColor(level, level, level);
}

}  // namespace

QPalette darkPalette() {
  using namespace QorColors;

  QPalette p;
  p.setColor(QPalette::Window, bg);
  p.setColor(QPalette::WindowText, cream);
  p.setColor(QPalette::Base, bgSoft);
  p.setColor(QPalette::AlternateBase, raised);
  p.setColor(QPalette::Text, cream);
  p.setColor(QPalette::PlaceholderText, whiteOverBlack(0.45));
  p.setColor(QPalette::Button, raised);
  p.setColor(QPalette::ButtonText, cream);
  p.setColor(QPalette::BrightText, cream);
  p.setColor(QPalette::ToolTipBase, raised);
  p.setColor(QPalette::ToolTipText, cream);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, ink);
  p.setColor(QPalette::Link, accent);
  p.setColor(QPalette::LinkVisited, accent);
  // Bevel shades used by the style's frames and separators.
  p.setColor(QPalette::Light, whiteOverBlack(0.2));
  p.setColor(QPalette::Midlight, whiteOverBlack(0.12));
  p.setColor(QPalette::Mid, whiteOverBlack(0.06));
  p.setColor(QPalette::Dark, bgSoft);
  p.setColor(QPalette::Shadow, bg);

  const QColor dimmed = whiteOverBlack(0.3);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, dimmed);
  p.setColor(QPalette::Disabled, QPalette::Highlight, raised);
  return p;
}

void apply(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  app.setPalette(darkPalette());
  app.setFont(QorFont::qorBody());
}

QFrame* raisedPopup(QWidget* owner) {
  auto* frame = new QFrame(owner, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, QorColors::raised);
  frame->setPalette(palette);
  return frame;
}

}  // namespace QorTheme
