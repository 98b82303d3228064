#include "UI/TypeBrowser/TextStylePicker.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/TypeBrowser/StyleCard.h"

#include <QLabel>
#include <QVBoxLayout>

QList<TextStylePicker::Group> TextStylePicker::byRole(const QList<TextStyles::Style>& catalogue) {
  static const std::pair<const char*, const char*> roles[] = {{"title", "titles"},
                                                              {"lowerThird", "lower thirds"},
                                                              {"caption", "captions"},
                                                              {"quote", "quotes"},
                                                              {"stat", "data"}};
  QList<Group> groups;
  for (const auto& [role, label] : roles) {
    Group group{QString::fromLatin1(role), QString::fromLatin1(label), {}};
    for (const TextStyles::Style& s : catalogue)
      if (s.role == group.role) group.styles.append(s);
    if (!group.styles.isEmpty()) groups.append(group);
  }
  return groups;
}

TextStylePicker::TextStylePicker(std::function<void(const QString&)> apply,
                                 std::optional<QString> current, QWidget* parent)
    : TextStylePicker(std::move(apply), std::move(current), TextStyles::all(), parent) {}

TextStylePicker::TextStylePicker(std::function<void(const QString&)> apply,
                                 std::optional<QString> current,
                                 const QList<TextStyles::Style>& catalogue, QWidget* parent)
    : QWidget(parent), apply_(std::move(apply)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (const Group& group : byRole(catalogue)) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    auto* label = new QLabel(group.label);
    label->setFont(QorFont::qorMicro());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg30)));
    stack->addWidget(label);
    labels_.append(group.label);
    for (const TextStyles::Style& style : group.styles) {
      auto* card = new StyleCard(style);
      card->setCurrent(current && *current == style.id);
      connect(card, &StyleCard::clicked, this, [this, id = style.id] {
        if (apply_) apply_(id);
      });
      stack->addWidget(card);
      cards_.append(card);
    }
    column->addLayout(stack);
  }
  column->addStretch();
}

void TextStylePicker::setCurrent(const std::optional<QString>& id) {
  for (StyleCard* card : cards_) card->setCurrent(id && *id == card->style().id);
}

QStringList TextStylePicker::groupLabels() const { return labels_; }
