#pragma once
// A chrome-less toolbar button that paints one symbol in one of three looks:
//   tool   ink symbol on a cream rounded square while active, dim otherwise
//   flag   accent symbol while active, dim otherwise (snap, magnet, zoom, help)
//   round  ink symbol on a cream circle (play)
// Hover brightens the symbol or its backing. The timeline toolbar uses it
// for all of its buttons. Main thread only.

#include <QAbstractButton>
#include <QString>

class TimelineToolButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { tool, flag, round };

  TimelineToolButton(const QString& symbol, const QString& toolTip, QSize size, Look look,
                     QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  bool isActive() const { return active_; }
  void setActive(bool active);

  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString symbol_;
  QSize size_;
  Look look_;
  bool active_ = false;
  bool hovered_ = false;
};
