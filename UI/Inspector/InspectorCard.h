#pragma once
// A section of an inspector page: its rows stacked 13 px apart inside 14 px
// of padding on a rounded (radius 12) panel of white at 0.035, as wide as
// the page. `CardTitle` is the section's eyebrow title with an optional
// accent badge after it. Main thread only.

#include <QWidget>

#include <optional>

class QLabel;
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
