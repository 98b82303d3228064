#pragma once
// A capsule of the library's chip row: an optional symbol, the label, a
// count (none for 0), and a small dot while its source cannot be reached.
// Lit (white 14 %, a 10 % outline, full text) while its scope is shown. An
// unreachable chip can still be pressed; its help text says it is not
// mounted. Main thread.

#include <QAbstractButton>

#include <optional>

class ScopeChip : public QAbstractButton {
  Q_OBJECT

 public:
  ScopeChip(const QString& label, const QString& symbol, std::optional<int> count, bool isOn,
            bool isAvailable, QWidget* parent = nullptr);

  QString label() const { return text(); }
  // The count as drawn; none for no count and for 0.
  std::optional<QString> countText() const;
  bool isOn() const { return on_; }
  bool isAvailable() const { return available_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  std::optional<int> count_;
  bool on_;
  bool available_;
};
