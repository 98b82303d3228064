#pragma once
// The font browser's list: the rows as a model, and the delegate that
// paints one row (the family's name drawn in the family, its category or
// its last install error, and the trailing mark: spinner, check mark or
// download arrow). Painting never starts a download.

#include "UI/TypeBrowser/FontBrowserResults.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

// What the rows show besides their own values; owned by the browser.
struct FontRowState {
  std::optional<QString> current;
  QString installing;
  QSet<QString> ready;             // families made usable for their preview
  QHash<QString, QString> errors;  // the last failed install's text per family
  int spinnerPhase = 0;            // 0…11, advanced while an install runs
};

class FontListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  void setRows(QList<FontBrowserResults::Row> rows);
  const QList<FontBrowserResults::Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<FontBrowserResults::Row> rows_;
};

class FontRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 62;

  FontRowDelegate(const FontListModel& model, const FontRowState& state, QObject* parent);

  // The font a row's name is drawn in: the family at 21 pt once it is
  // installed or ready, else the system font at 21 pt.
  QFont previewFont(const FontBrowserResults::Row& row) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const FontListModel& model_;
  const FontRowState& state_;
  mutable QHash<QString, QFont> fonts_;
};
