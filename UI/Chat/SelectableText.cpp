#include "UI/Chat/SelectableText.h"

#include "Design/QorColors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

namespace SelectableText {

namespace {

// Claims Copy and Select All from the window's shortcuts while the label
// holds a selection, so the label's own keys handle them.
class KeepsCopy : public QObject {
 public:
  explicit KeepsCopy(QLabel& label) : QObject(&label), label_(label) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &label_ && event->type() == QEvent::ShortcutOverride &&
        label_.hasSelectedText()) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) key->accept();
    }
    return false;
  }

 private:
  QLabel& label_;
};

}  // namespace

void apply(QLabel& label) {
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
  label.setCursor(Qt::IBeamCursor);
  QPalette p = label.palette();
  QColor highlight = QorColors::accent;
  highlight.setAlphaF(0.35);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, p.color(QPalette::WindowText));
  label.setPalette(p);
  label.installEventFilter(new KeepsCopy(label));
}

}  // namespace SelectableText
