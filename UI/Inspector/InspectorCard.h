#pragma once
// A section of an inspector page: its rows stacked 13 px apart inside 14 px
// of padding on a rounded (radius 12) panel of white at 0.035, as wide as
// the page. `CardTitle` is the section's eyebrow title with an optional
// accent badge after it. Main thread only.

#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class InspectorCard : public QWidget {
  Q_OBJECT

 public:
  explicit InspectorCard(QWidget* parent = nullptr);
  // Appends a row (the card takes ownership).
  void addRow(QWidget* row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* rows_;
};

class CardTitle : public QWidget {
  Q_OBJECT

 public:
  CardTitle(const QString& title, std::optional<QString> badge = std::nullopt,
            QWidget* parent = nullptr);
  void setBadge(std::optional<QString> badge);
  // The badge as shown; none while hidden.
  std::optional<QString> badge() const;
  QString title() const;

 private:
  QLabel* title_;
  QLabel* badge_;
};

// A label that wraps onto as many lines as its width needs: it asks for the
// height of its text at the width it is given, so the card around it grows
// instead of squeezing the rows above. In a font and a palette text colour.
class WrapLabel : public QLabel {
  Q_OBJECT

 public:
  WrapLabel(const QString& text, const QFont& font, const QColor& colour,
            QWidget* parent = nullptr);
  // Sets the text and the height it needs at the current width.
  void setWrapped(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();
};
