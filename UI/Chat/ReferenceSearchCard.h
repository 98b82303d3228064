#pragma once
// The chat card of one reference-search group: the query as its eyebrow
// (two lines at most), then one row per result (title; channel, length and
// views), the first kCollapsedRows of them until "Show all N" is pressed
// (the card's own state; "Show fewer" folds it again). Pressing a row opens the video in
// the user's browser; its "Use" button sends the link to the agent as the
// user's pick. It shows nothing while the search has no group under its id
// or the group is empty.
//
// Main thread only; the search and the session outlive the card.

#include "Engine/Links/ReferenceSearch.h"
#include "UI/Takes/TakeCard.h"

#include <QAbstractButton>
#include <QList>
#include <QString>

#include <functional>

class QorButton;
class QVBoxLayout;
class TakeText;

// One result: its title over "channel · 4:05 · 12K views", the whole row a
// button that opens the link; the "Use" button at its trailing edge.
class ReferenceResultRow : public QAbstractButton {
  Q_OBJECT

 public:
  ReferenceResultRow(const ReferenceSearch::Result& result, QWidget* parent = nullptr);

  const ReferenceSearch::Result& result() const { return result_; }
  QorButton* useButton() const { return use_; }
  TakeText* titleText() const { return title_; }
  TakeText* metaText() const { return meta_; }

  QSize sizeHint() const override;

 signals:
  void used(const QUrl& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ReferenceSearch::Result result_;
  TakeText* title_ = nullptr;
  TakeText* meta_ = nullptr;
  QorButton* use_ = nullptr;
  bool hovered_ = false;
};

class ReferenceSearchCard : public TakeCard {
  Q_OBJECT

 public:
  static constexpr int kCollapsedRows = 3;

  // `open`: how a link reaches the browser (QDesktopServices::openUrl
  // unless a test gives another); `pick`: sends the user's pick.
  ReferenceSearchCard(QString groupID, ReferenceSearch& search,
                      std::function<void(const QString& message)> pick, QWidget* parent = nullptr,
                      std::function<void(const QUrl&)> open = {});

  QString groupID() const { return groupID_; }
  bool isShowing() const;
  bool showsAll() const { return showsAll_; }

  // "channel · 4:05 · 12K views", leaving out what the result lacks.
  static QString metaLine(const ReferenceSearch::Result& result);
  // "0:59", "4:05", "1:02:03"; "" for 0.
  static QString lengthText(qint64 seconds);
  // "950 views", "12K views", "3.4M views", "1.2B views"; "" for 0.
  static QString viewsText(qint64 views);
  // The message a pick sends: "Use this as the reference: " and the link,
  // fully encoded (the wording the search tool's description promises).
  static QString pickMessage(const ReferenceSearch::Result& result);

  QList<ReferenceResultRow*> rows() const { return rows_; }
  QorButton* showAllButton() const { return showAll_; }
  TakeText* eyebrow() const { return eyebrow_; }

 private:
  void refresh();
  void showRows();

  QString groupID_;
  ReferenceSearch& search_;
  std::function<void(const QString&)> pick_;
  std::function<void(const QUrl&)> open_;
  bool showsAll_ = false;

  QVBoxLayout* column_ = nullptr;
  TakeText* eyebrow_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QList<ReferenceResultRow*> rows_;
  QorButton* showAll_ = nullptr;
};
