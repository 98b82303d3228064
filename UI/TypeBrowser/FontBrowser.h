#pragma once
// The sheet in which a person picks a font family: a search field, the
// category chips and one list of the font pack, the web-font catalogue and
// the machine's families, each previewed in its own face.
//
// `pick` runs once per click: at once for an installed family; for a
// catalogue family after its weights 400 and 700 were installed, and only
// when that worked. A failed install leaves the family unpicked and shows
// the download's error text on its row.
//
// Rows scrolled into view fetch their catalogue family in the background so
// that the preview can draw in it, unless the setting
// "qor.fonts.previewDownloads" (on by default) is off; the downloads start
// from a timer after the scroll settles, never from painting. The browser
// never closes on a pick; "Done" emits `done()`.
//
// Main thread only.

#include "UI/TypeBrowser/FontRowDelegate.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CategoryChip;
class QLineEdit;
class QListView;
class QPushButton;

class FontBrowser : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kPreviewDownloadsKey = QStringLiteral("qor.fonts.previewDownloads");

  FontBrowser(std::optional<QString> current, std::function<void(const QString&)> pick,
              QWidget* parent = nullptr);

  // The family marked current; a caller passes a new one after a pick.
  void setCurrent(const std::optional<QString>& family);

  const QList<FontBrowserResults::Row>& rows() const { return model_->rows(); }
  const FontRowState& rowState() const { return state_; }
  const FontRowDelegate& delegate() const { return *delegate_; }
  QListView& list() const { return *list_; }
  QLineEdit& searchField() const { return *search_; }
  // "all" first, then the categories.
  const QList<CategoryChip*>& chips() const { return chips_; }
  const std::optional<QString>& category() const { return category_; }

 signals:
  void done();

 private:
  void rebuild();
  void chooseCategory(const std::optional<QString>& category);
  void choose(const FontBrowserResults::Row& row);
  QCoro::Task<void> install(QString family);
  void scheduleReadiness();
  void readyVisibleRows();
  QCoro::Task<void> prepare(QString family);
  void refreshRow(const QString& family);

  std::function<void(const QString&)> pick_;
  FontRowState state_;
  std::optional<QString> category_;
  QSet<QString> preparing_;
  FontListModel* model_ = nullptr;
  FontRowDelegate* delegate_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListView* list_ = nullptr;
  QList<CategoryChip*> chips_;
  QTimer readinessTimer_;
  QTimer spinnerTimer_;
};
