#pragma once
// A flow layout that wraps pills onto new rows: each pill at its ideal size,
// `spacing` between pills and rows, rows at the leading edge or centred.
// A pill wider than the bounds sits alone at the start of its row.

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

class PillFlow : public QLayout {
  Q_OBJECT

 public:
  // Where each of `sizes` goes inside `bounds`.
  static QList<QRectF> place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing,
                             bool centered);
  // The size reported for a proposed width (none: unbounded, one row).
  static QSizeF size(const QList<QSizeF>& sizes, std::optional<double> width, double spacing);

  explicit PillFlow(QWidget* parent = nullptr, double spacing = 6, bool centered = false);
  ~PillFlow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QSizeF> sizes() const;
  QList<QLayoutItem*> items_;
  double spacing_;
  bool centered_;
};
