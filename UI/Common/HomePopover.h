#pragma once
// The popover frame of the projects and profile menus: a column on the
// bgSoft surface, padded 8 pt top and bottom, of a fixed width, that closes
// on an outside click and opens below its anchor. Dividers and icon buttons
// of the menus live here too. Main thread only.

#include <QFrame>
#include <QIcon>

class QVBoxLayout;

class HomePopover : public QFrame {
  Q_OBJECT

 public:
  HomePopover(QWidget* anchor, int width);

  QVBoxLayout* column() const { return column_; }
  // A 1 px divider padded `sides` left and right and `around` above and below.
  void addDivider(int sides, int around);
  static QWidget* divider(QWidget* parent, int sides, int around);
  // Opens below the anchor.
  void present();

 signals:
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* anchor_;
  QVBoxLayout* column_;
};

namespace HomeIcons {
// A home symbol drawn into a square pixmap icon of `size` pixels.
QIcon icon(const QString& symbol, int size, const QColor& colour, double weight = 1.3);
}  // namespace HomeIcons
