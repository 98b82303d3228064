#include "UI/Timeline/DissolveOptions.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/TransitionMarks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

DissolveOptions::DissolveOptions(ProjectStore& store, const Transition& transition, QWidget* parent)
    : QFrame(parent, Qt::Popup), store_(store), transition_(transition) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("dissolveOptions"));
  setStyleSheet(QStringLiteral("#dissolveOptions { background: %1; border: 1px solid %2; "
                               "border-radius: 8px; }")
                    .arg(QorColors::css(QorColors::bgSoft), QorColors::css(QorColors::white(0.1))));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(13, 13, 13, 13);
  column->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("cross-dissolve").toUpper(), this);
  title->setFont(QorFont::qorMicro());
  title->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg45)));
  column->addWidget(title, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  for (double choice : TransitionMarks::kChoices) {
    auto* button = new QPushButton(TransitionMarks::lengthTitle(choice), this);
    button->setFont(QorFont::qorCaption());
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this,
            [this, choice] { TransitionMarks::setDuration(store_, transition_.id, choice); });
    row->addWidget(button);
    choices_.append(button);
  }
  column->addLayout(row);
  remove_ = new QPushButton(QStringLiteral("Remove dissolve"), this);
  remove_->setFont(QorFont::qorCaption());
  remove_->setFlat(true);
  remove_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; "
                                        "padding: 0; }")
                             .arg(QorColors::css(QorColors::error)));
  connect(remove_, &QPushButton::clicked, this, [this] {
    EditorOps::removeTransition(transition_.id, store_);
    close();
  });
  column->addWidget(remove_, 0, Qt::AlignLeft);
  connect(&store_, &ProjectStore::stateChanged, this, [this] {
    for (const Transition& t : store_.state().transitions)
      if (t.id == transition_.id) return refresh();
    close();  // the mark went away with its transition
  });
  refresh();
}

double DissolveOptions::current() const {
  return TransitionMarks::currentLength(store_.state(), transition_.id, transition_.duration);
}

bool DissolveOptions::isSelected(double choice, double current) {
  return std::abs(choice - current) < kSelectedWithin;
}

void DissolveOptions::refresh() {
  const double now = current();
  for (qsizetype i = 0; i < choices_.size(); ++i) {
    const bool selected = isSelected(TransitionMarks::kChoices[i], now);
    choices_[i]->setProperty("selected", selected);
    choices_[i]->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                       "border-radius: 11px; padding: 5px 9px; }")
            .arg(QorColors::css(selected ? QorColors::accent : QorColors::raised),
                 QorColors::css(selected ? QorColors::ink : QorColors::fg80)));
  }
}

void DissolveOptions::popupBelow(const QRect& anchor) {
  adjustSize();
  move(anchor.center().x() - width() / 2, anchor.bottom() + 4);
  show();
}
