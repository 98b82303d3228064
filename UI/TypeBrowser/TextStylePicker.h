#pragma once
// The text styles of the catalogue as cards, grouped by role in a fixed
// order ("titles", "lower thirds", "captions", "quotes", "data"; roles
// outside these are not shown). A click calls `apply` with the style's id,
// also when that style is current; the picker keeps no selection of its
// own: the caller moves the check mark with setCurrent().
//
// Main thread only.

#include "Engine/TextStyles/TextStyles.h"

#include <QWidget>

#include <functional>
#include <optional>

class StyleCard;

class TextStylePicker : public QWidget {
  Q_OBJECT

 public:
  struct Group {
    QString role;
    QString label;
    QList<TextStyles::Style> styles;
  };

  // The groups of `catalogue` in the fixed role order, empty roles left out.
  static QList<Group> byRole(const QList<TextStyles::Style>& catalogue);

  TextStylePicker(std::function<void(const QString&)> apply, std::optional<QString> current,
                  const QList<TextStyles::Style>& catalogue, QWidget* parent = nullptr);
  // Over the shared catalogue.
  TextStylePicker(std::function<void(const QString&)> apply, std::optional<QString> current,
                  QWidget* parent = nullptr);

  void setCurrent(const std::optional<QString>& id);
  const QList<StyleCard*>& cards() const { return cards_; }
  // The group labels shown, in order.
  QStringList groupLabels() const;

 private:
  std::function<void(const QString&)> apply_;
  QList<StyleCard*> cards_;
  QStringList labels_;
};
