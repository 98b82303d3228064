#pragma once
// The full-width clickable rows of the projects home and its menus.
//
// RowButton is the shared row style: a rounded rectangle (9 pt radius)
// behind the row, white at 8 % while pressed, else 5 % while hovered, else
// clear; the hover eases over 0.12 s. The whole rectangle takes clicks.
//
// MenuRow is a RowButton whose label is a symbol (11 pt, fg45, in a 16 pt
// wide frame), the title (qorBody, fg80), flexible space and a shortcut text
// (qorMicro, fg30; it only names a key, it binds none), padded 12 pt left and
// right and 7 pt top and bottom. Main thread only.

#include <QAbstractButton>

class EasedValue;

class RowButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RowButton(QWidget* parent = nullptr);
  bool isHovered() const { return hovered_; }

 signals:
  void hoveredChanged(bool hovered);

 protected:
  // Paints the row's background; subclasses paint their label over it.
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovered_ = false;
  EasedValue* hover_;
};

class MenuRow : public RowButton {
  Q_OBJECT

 public:
  MenuRow(const QString& icon, const QString& title, const QString& shortcut,
          QWidget* parent = nullptr);

  QString icon() const { return icon_; }
  QString title() const { return text(); }
  QString shortcut() const { return shortcut_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QString shortcut_;
};
